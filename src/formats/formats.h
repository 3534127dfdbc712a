#pragma once

// Display formats shared by the screens: durations, masked account addresses,
// gibibytes, grouped numbers, and the "as received" rendering of reply fields.
//
// Every function takes its input as a QVariant (or QJsonValue) because the
// input may be absent: an invalid QVariant, a null, or a QJsonValue that is
// Undefined/Null all give an empty text.

#include <QJsonValue>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

namespace ovrin {

/// The shortest decimal text that reads back as the same double, written the
/// way an ECMAScript engine writes a Number: "65", "65.5", "1e+21", "1e-7",
/// "0.000001", "NaN", "Infinity"; -0 gives "0".
QString jsNumberToString(double value);

/// Reads a number out of a variant: any numeric type, or a text that holds a
/// decimal number (surrounding blanks allowed, optional sign and exponent).
/// Absent, bool, empty or non-numeric text, lists, maps and non-finite
/// numbers give nullopt.
std::optional<double> numberFromVariant(const QVariant &value);

/// Seconds to "HH:MM:SS". Hours, minutes and seconds are floored and padded
/// to two digits; hours beyond 99 keep all their digits (360000 -> "100:00:00").
/// A negative duration is written as "-" followed by the format of its
/// absolute value (-3725.9 -> "-01:02:05"); one that floors to zero shows
/// "00:00:00" without a sign.
QString formatDuration(const QVariant &seconds);
QString formatDuration(const QJsonValue &seconds);

/// First 6 characters, 24 '*', last 4 characters. Short addresses give all
/// of themselves as head and tail, which may overlap ("abc" -> "abc***…***abc");
/// an empty text gives the 24 asterisks alone. A number is masked as its text.
QString maskAccount(const QVariant &address);
QString maskAccount(const QJsonValue &address);

/// Bytes to whole gibibytes (bytes / 2^30), nearest whole number, an exact
/// half going to the larger number. No grouping, no unit.
QString formatGiB(const QVariant &bytes);
QString formatGiB(const QJsonValue &bytes);

/// A number (or a text holding one) with the locale's digit grouping and
/// decimal mark: no fraction digits for a whole number, otherwise at most
/// three, no trailing zeros. Rounding works on the number as written (its
/// shortest decimal form: 1.0005 gives 1.001), halves away from zero.
/// A text that does not read as a number gives "" (as an absent value does).
/// A value that rounds to zero is written without a minus sign.
QString formatThousands(const QVariant &value, const QLocale &locale);
QString formatThousands(const QVariant &value); // QLocale::system()
QString formatThousands(const QJsonValue &value);

/// How a reply field is shown when a screen shows it "as received": text as
/// it is, a number as jsNumberToString (no grouping, no rounding), a boolean
/// as true or false, an array as the display of its elements joined without
/// separator; null, undefined and objects show nothing. A result longer than
/// the shown-text limit is cut (shownText).
QString displayAsReceived(const QJsonValue &value);
QString displayAsReceived(const QVariant &value);

/// A text from a service as it may be shown: one longer than the limit
/// (limits().maxShownTextChars, in UTF-16 code units) keeps its first
/// limit - 1 characters followed by "…", so that a reply with megabytes in a
/// field cannot stall the window laying it out. The first time a given text
/// is cut, one line says so ("ovrin.ui", warning).
QString shownText(QString text);
/// The same with a given limit (at least 2).
QString shownText(QString text, int limit);

} // namespace ovrin
