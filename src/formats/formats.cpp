/*
 * Turns loosely typed reply values into display text. Numeric input is first reduced to a finite
 * double by numberFromVariant(), and a value that gives none ends as an empty text.
 * shortestDecimal() splits a double into its shortest decimal digits, on which both the plain
 * number text and the rounding of grouped numbers are built, so the two agree on what a number
 * looks like. The "as received" path skips that reduction, renders by type and cuts the finished
 * text to a limit. Apart from the record of cuts already logged, no state is kept between calls.
 */
#include "formats.h"

#include "sizelimits.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace ovrin {

namespace {

const QString kMaskStars = QStringLiteral("************************"); // 24

// Bool is left out on purpose of the callers: they treat it apart or reject it, so true is not
// read as 1.
bool isNumericType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

std::optional<double> numberFromText(const QString &text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    const char *begin = latin.constData();
    const char *end = begin + latin.size();
    // std::from_chars takes a minus but no plus, so the plus is skipped by hand. A minus after it
    // has to be refused here, or "+-5" would read as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    // Reached by a blank text and by a lone "+".
    if (begin == end)
        return std::nullopt;
    double parsed = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, parsed, std::chars_format::general);
    // The whole text must be used up, so "12abc" fails; "1e999" fails as out of range. from_chars
    // also accepts "inf" and "nan", which the last test turns away.
    if (ec != std::errc() || ptr != end || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

// Two digits at least, more when the number needs them.
QString padTwo(const QString &digits)
{
    return digits.size() >= 2 ? digits : QString(2 - digits.size(), QLatin1Char('0')) + digits;
}

// Writes ASCII digits in the locale's own digits (most locales use ASCII).
QString localDigits(std::string_view ascii, const QLocale &locale)
{
    const QString zero = locale.zeroDigit();
    if (zero == QLatin1String("0"))
        return QString::fromLatin1(ascii.data(), qsizetype(ascii.size()));
    // The digits of a script follow one another in Unicode, so adding the digit's value to the
    // code point of zero gives the right one: from U+0660, '7' becomes U+0667. Whole code points
    // are used because some zeros need a surrogate pair in UTF-16. The input must hold digits
    // only, without sign or point.
    const QList<uint> zeroUcs4 = zero.toUcs4();
    const char32_t base = zeroUcs4.isEmpty() ? U'0' : char32_t(zeroUcs4.first());
    std::u32string out;
    out.reserve(ascii.size());
    for (char c : ascii)
        out.push_back(base + char32_t(c - '0'));
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

QString groupedInteger(const std::string &digits, const QLocale &locale)
{
    // A number of 19 digits can exceed the largest qlonglong, and std::stoll would throw.
    if (digits.size() <= 18) {
        // QLocale knows the locale's grouping pattern; 18 digits fit a qlonglong.
        return locale.toString(std::stoll(digits));
    }
    QString out;
    const QString separator = locale.groupSeparator();
    // The first group takes what is left over by threes, or three when nothing is: 19 digits give
    // a group of one and six of three.
    const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out += localDigits(std::string_view(digits).substr(0, first), locale);
    for (size_t i = first; i < digits.size(); i += 3) {
        out += separator;
        out += localDigits(std::string_view(digits).substr(i, 3), locale);
    }
    return out;
}

// 1234.5 has digits "12345", n 4, integer "1234" and fraction "5". Zero has no digits and n 0.
struct ShortestDecimal
{
    std::string digits; // significant digits, no leading or trailing zeros
    int n = 0; // value = 0.digits × 10^n
    std::string integer; // digits before the point ("0" when none)
    std::string fraction; // digits after the point (empty when none)
};

// The shortest digits that read back as the same double (non-negative, finite).
ShortestDecimal shortestDecimal(double magnitude)
{
    ShortestDecimal d;
    // assign(1, '0') rather than = "0": GCC 12 at -O3 reports a false
    // -Wrestrict overlap in the inlined copy of a literal into a string.
    if (magnitude == 0) {
        d.integer.assign(1, '0');
        return d;
    }
    // A double needs at most 17 significant digits, so with point and exponent the text fits
    // easily.
    std::array<char, 64> buf{};
    const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific);
    const std::string_view sci(buf.data(), size_t(result.ptr - buf.data()));
    const size_t ePos = sci.find('e');
    for (char c : sci.substr(0, ePos)) {
        if (c != '.')
            d.digits.push_back(c);
    }
    int exponent = 0;
    // The exponent is written with its sign, as in "e+03", and std::from_chars does not accept the
    // plus.
    std::string_view expText = sci.substr(ePos + 1);
    if (!expText.empty() && expText.front() == '+')
        expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    // Scientific form has its point after the first digit, 0.digits before it, hence one more:
    // 1.2345e+03 gives n 4.
    d.n = exponent + 1;

    const int k = int(d.digits.size());
    // Places the point by n, filling with zeros where the digits do not reach it: 0.00123 (digits
    // "123", n -2) gets the fraction "00123", and 1200 (digits "12", n 4) the integer "1200".
    if (d.n <= 0) {
        d.integer.assign(1, '0');
        d.fraction = std::string(size_t(-d.n), '0') + d.digits;
    } else if (d.n >= k) {
        d.integer = d.digits + std::string(size_t(d.n - k), '0');
    } else {
        d.integer = d.digits.substr(0, size_t(d.n));
        d.fraction = d.digits.substr(size_t(d.n));
    }
    return d;
}

} // namespace

QString jsNumberToString(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (value == 0)
        return QStringLiteral("0"); // also -0
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Zero and NaN are already handled, so this recurses once with a positive finite value, as
    // shortestDecimal() requires.
    if (value < 0)
        return QLatin1Char('-') + jsNumberToString(-value);

    const ShortestDecimal d = shortestDecimal(value);
    const std::string &digits = d.digits;
    // value = 0.digits × 10^n with k digits: the terms of ECMAScript's Number::toString.
    const int k = int(digits.size());
    const int n = d.n;
    std::string out;
    // 1e20 has n 21 and is still written out in full; 1e21 has n 22 and falls through to the
    // exponent form.
    if (k <= n && n <= 21) {
        out = digits + std::string(size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        // Here the point falls inside the digits: "655" with n 2 gives "65.5".
        out = digits.substr(0, size_t(n)) + '.' + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.000001 has n -5, so five zeros precede the 1; 1e-7 has n -6 and gets an exponent.
        out = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        const int e = n - 1;
        out = digits.substr(0, 1);
        if (k > 1)
            out += '.' + digits.substr(1);
        out += e < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(e));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

std::optional<double> numberFromVariant(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    const int type = value.typeId();
    // Unwrapped first so that a JSON value follows the same type rules; a JSON null becomes a
    // variant that is neither number nor text and ends as nullopt.
    if (type == QMetaType::QJsonValue)
        return numberFromVariant(value.value<QJsonValue>().toVariant());
    if (isNumericType(type)) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        return number;
    }
    if (type == QMetaType::QString)
        return numberFromText(value.toString());
    return std::nullopt;
}

QString formatDuration(const QVariant &seconds)
{
    const auto number = numberFromVariant(seconds);
    if (!number)
        return {};
    // Flooring the absolute value cuts towards zero, so -3725.9 splits into 1, 2 and 5 and gets
    // its sign back at the end.
    const double s = std::fabs(*number);
    const double hours = std::floor(s / 3600);
    const double minutes = std::floor(std::fmod(s, 3600) / 60);
    const double secs = std::floor(std::fmod(s, 60));
    // Hours have no upper bound and may not fit an int; minutes and seconds are below 60, so the
    // casts hold.
    const QString text = padTwo(jsNumberToString(hours)) + QLatin1Char(':') + padTwo(QString::number(int(minutes)))
                         + QLatin1Char(':') + padTwo(QString::number(int(secs)));
    if (*number < 0 && (hours != 0 || minutes != 0 || secs != 0))
        return QLatin1Char('-') + text;
    return text;
}

QString formatDuration(const QJsonValue &seconds) { return formatDuration(seconds.toVariant()); }

// A number is masked through its jsNumberToString() text. Null, bool, lists and maps give an empty
// text rather than asterisks, which are kept for an address that is present.
QString maskAccount(const QVariant &address)
{
    if (!address.isValid())
        return {};
    QString text;
    if (address.typeId() == QMetaType::QJsonValue)
        return maskAccount(address.value<QJsonValue>().toVariant());
    if (address.typeId() == QMetaType::QString) {
        text = address.toString();
    } else if (isNumericType(address.typeId())) {
        text = jsNumberToString(address.toDouble());
    } else {
        return {};
    }
    if (text.isEmpty())
        return kMaskStars;
    return text.left(6) + kMaskStars + text.right(4);
}

QString maskAccount(const QJsonValue &address) { return maskAccount(address.toVariant()); }

QString formatGiB(const QVariant &bytes)
{
    const auto number = numberFromVariant(bytes);
    if (!number)
        return {};
    const double gib = *number / (1024.0 * 1024.0 * 1024.0);
    // Floor and a test for the half send halves upwards for negative values too: 1.5 gives 2 and
    // -2.5 gives -2, where std::round would give -3.
    double whole = std::floor(gib);
    // gib - floor(gib) is exact, so an exact half is seen as one.
    if (gib - whole >= 0.5)
        whole += 1;
    return jsNumberToString(whole);
}

QString formatGiB(const QJsonValue &bytes) { return formatGiB(bytes.toVariant()); }

QString formatThousands(const QVariant &value, const QLocale &locale)
{
    const auto number = numberFromVariant(value);
    if (!number)
        return {};

    // Round the number as it is written (its shortest decimal form, "1.0005"),
    // not its binary value (1.000499999...), as a reader of the figure would.
    const ShortestDecimal decimal = shortestDecimal(std::fabs(*number));
    std::string digits = decimal.integer;
    std::string fractionDigits = decimal.fraction;
    // Padded to four places so that the three kept and the one that decides the rounding exist for
    // a whole number as well.
    fractionDigits.resize(std::max<size_t>(fractionDigits.size(), 4), '0');
    digits += fractionDigits.substr(0, 3);
    const char fourth = fractionDigits[3];

    // Halves (and more) go away from zero.
    if (fourth >= '5') {
        // Adds one in the last kept place and carries through the nines. 999.9996 gives "999999"
        // with a fourth digit of 6; all turn to zeros and a 1 is put in front, "1000000", which
        // splits into 1000 and no fraction.
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[size_t(i)] == '9') {
            digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[size_t(i)];
    }
    // The last three digits are the fraction even after a carry has made the text longer.
    std::string integer = digits.substr(0, digits.size() - 3);
    std::string fraction = digits.substr(digits.size() - 3);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    // A locale can carry the option to omit separators, as the C locale does; it is cleared on a
    // copy so that grouping still happens.
    QLocale grouping = locale;
    grouping.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    QString out = groupedInteger(integer, grouping);
    if (!fraction.empty())
        out += grouping.decimalPoint() + localDigits(fraction, grouping);
    // Tested after rounding, so that -0.0004 is written "0".
    const bool zero = integer == "0" && fraction.empty();
    if (*number < 0 && !zero)
        out.prepend(grouping.negativeSign());
    return out;
}

QString formatThousands(const QVariant &value) { return formatThousands(value, QLocale::system()); }

QString formatThousands(const QJsonValue &value) { return formatThousands(value.toVariant()); }

namespace {

QString asReceived(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return jsNumberToString(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Nested arrays are flattened by the recursion: ["a", [1, true]] gives "a1true".
    case QJsonValue::Array: {
        QString out;
        for (const QJsonValue element : value.toArray())
            out += asReceived(element);
        return out;
    }
    default:
        return {};
    }
}

// Mirrors the JSON overload for native variants. Matching is by exact type, so a map or another
// type gives an empty text instead of whatever QVariant could convert it to.
QString asReceived(const QVariant &value)
{
    if (!value.isValid())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::QJsonValue)
        return asReceived(value.value<QJsonValue>());
    if (type == QMetaType::QJsonArray)
        return asReceived(QJsonValue(value.toJsonArray()));
    if (type == QMetaType::QString)
        return value.toString();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (isNumericType(type))
        return jsNumberToString(value.toDouble());
    if (type == QMetaType::QStringList)
        return value.toStringList().join(QString());
    if (type == QMetaType::QVariantList) {
        QString out;
        for (const QVariant &element : value.toList())
            out += asReceived(element);
        return out;
    }
    return {};
}

Q_LOGGING_CATEGORY(lcShownText, "ovrin.ui")

} // namespace

// The cut comes after the rendering, so the limit holds for a joined array as a whole and not for
// each element.
QString displayAsReceived(const QJsonValue &value) { return shownText(asReceived(value)); }

QString displayAsReceived(const QVariant &value) { return shownText(asReceived(value)); }

QString shownText(QString text) { return shownText(std::move(text), limits().maxShownTextChars); }

QString shownText(QString text, int limit)
{
    // Two is the least that leaves one character beside the ellipsis.
    limit = std::max(2, limit);
    if (text.size() <= limit)
        return text;
    // A property is read again at every binding update: say it once per text.
    // Its length and ends tell texts apart well enough, at no cost per read.
    static QMutex mutex;
    // Shared by all calls and therefore guarded by the mutex. The limit is not part of the key, so
    // a text cut at two limits is logged once.
    static QSet<size_t> told;
    const size_t key = qHashMulti(0, text.size(), QStringView(text).left(64), QStringView(text).right(64));
    {
        QMutexLocker lock(&mutex);
        // Keeps the set from growing without bound; after clearing, a text already logged may be
        // logged again.
        if (told.size() > 4096)
            told.clear();
        if (!told.contains(key)) {
            told.insert(key);
            qCWarning(lcShownText).noquote() << "a text of" << text.size() << "characters is shown cut to" << limit;
        }
    }
    // Leaves room for the ellipsis: with limit 10, nine characters stay, or eight if the ninth is
    // the first half of a pair.
    text.truncate(limit - 1);
    // Not between the two halves of a surrogate pair.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    text += QChar(0x2026);
    return text;
}

} // namespace ovrin
