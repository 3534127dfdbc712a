/*
 * Checks the ovrin text formatters against tables of inputs and the exact text each must give. A
 * slot ending in _data adds rows, and Qt Test then runs the slot without that suffix once per row,
 * which fetches the columns by name, calls the formatter and compares. Inputs go in as QVariant or
 * QJsonValue as well as plain numbers, and a missing or null value must come out as empty text,
 * not as a zero. The class has no fields, so slots share nothing through it; systemLocale depends
 * on LANG, and cutTextIsLoggedOnce on warnings counted over repeated calls in one process.
 */
#include "formats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <limits>

using namespace ovrin;

namespace {

// The mask has one fixed length whatever the input, so a result does not tell how long the account
// was: the rows with 1 and with 42 characters expect this same run.
const QString kStars = QStringLiteral("************************");
// A double, so that 2.5 * kGiB gives the exact byte count 2684354560 and larger products do not
// overflow an int.
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// An invalid QVariant; QJsonValue::Undefined turns into the same through toVariant().
QVariant absent() { return QVariant(); }

// A valid QVariant that holds nullptr, the form JSON null takes through toVariant(). isValid() is
// true for it, so testing validity alone does not catch it.
QVariant null() { return QVariant::fromValue(nullptr); }

} // namespace

class TestFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsNumberToString_data();
    void jsNumberToString();
    void formatDuration_data();
    void formatDuration();
    void maskAccount_data();
    void maskAccount();
    void formatGiB_data();
    void formatGiB();
    void formatThousands_data();
    void formatThousands();
    void systemLocale();
    void displayAsReceived_data();
    void displayAsReceived();
    void jsonInputs();
    void longTextsAreCut_data();
    void longTextsAreCut();
    void cutTextIsLoggedOnce();
};

// Expected texts follow JavaScript's rule for numbers: the fewest digits that read back as the
// same double, written plainly from 1e-6 up to but not including 1e21, and with an exponent
// outside that range.
void TestFormats::jsNumberToString_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::addRow("zero") << 0.0 << "0";
    QTest::addRow("negative zero") << -0.0 << "0";
    QTest::addRow("whole") << 65.0 << "65";
    QTest::addRow("one fraction digit") << 65.5 << "65.5";
    QTest::addRow("negative") << -20.0 << "-20";
    // The sum is not the double nearest to 0.3, so 17 significant digits are needed to tell the
    // two apart.
    QTest::addRow("binary fraction noise") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::addRow("tenth") << 0.1 << "0.1";
    QTest::addRow("1e20 written out") << 1e20 << "100000000000000000000";
    QTest::addRow("1e21 exponent") << 1e21 << "1e+21";
    QTest::addRow("1.23e22") << 1.23e22 << "1.23e+22";
    // Seventeen significant digits padded with four zeros; a whole number with one digit more,
    // such as 1e21, takes the exponent form.
    QTest::addRow("21 digits") << 123456789012345680000.0 << "123456789012345680000";
    QTest::addRow("0.000001 plain") << 0.000001 << "0.000001";
    QTest::addRow("0.0000015 plain") << 0.0000015 << "0.0000015";
    // The exponent has no leading zero, where C's %g would write 1e-07.
    QTest::addRow("1e-7 exponent") << 1e-7 << "1e-7";
    QTest::addRow("-1.5e-7") << -1.5e-7 << "-1.5e-7";
    QTest::addRow("2^53") << 9007199254740992.0 << "9007199254740992";
    QTest::addRow("largest") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    // The value is about 4.94e-324, but the single digit 5 already reads back as the same double.
    QTest::addRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << "5e-324";
    QTest::addRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NaN";
    QTest::addRow("Infinity") << std::numeric_limits<double>::infinity() << "Infinity";
    QTest::addRow("-Infinity") << -std::numeric_limits<double>::infinity() << "-Infinity";
}

void TestFormats::jsNumberToString()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    // The ovrin:: prefix is needed: inside the class the plain name finds this slot, which takes
    // no arguments, and hides the free function.
    QCOMPARE(ovrin::jsNumberToString(value), expected);
}

// Hours take at least two digits and are not wrapped into days; fractions of a second are dropped,
// not rounded.
void TestFormats::formatDuration_data()
{
    QTest::addColumn<QVariant>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::addRow("zero") << QVariant(0) << "00:00:00";
    QTest::addRow("59.9 floors") << QVariant(59.9) << "00:00:59";
    // 3725.9 drops to 3725, which is 1 * 3600 + 2 * 60 + 5.
    QTest::addRow("3725.9") << QVariant(3725.9) << "01:02:05";
    QTest::addRow("one hour one second") << QVariant(3601) << "01:00:01";
    QTest::addRow("a day less a second") << QVariant(86399) << "23:59:59";
    QTest::addRow("hours beyond 99") << QVariant(360000) << "100:00:00";
    // 44444440861 seconds, more than 32 bits hold, so the whole seconds must be kept in a wider
    // type.
    QTest::addRow("many hours") << QVariant(3600.0 * 12345678 + 61) << "12345678:01:01";
    QTest::addRow("qlonglong") << QVariant(qlonglong(7322)) << "02:02:02";
    QTest::addRow("numeric text") << QVariant(QStringLiteral(" 3725.9 ")) << "01:02:05";
    // A start time after the local clock: sign, then the absolute value.
    QTest::addRow("negative") << QVariant(-3725.9) << "-01:02:05";
    // The fraction is cut from the absolute value, so -5.5 gives 5; flooring the signed value
    // would give 6.
    QTest::addRow("negative seconds") << QVariant(-5.5) << "-00:00:05";
    // No whole second is left, so there is no sign either: "-00:00:00" must not appear.
    QTest::addRow("negative below a second") << QVariant(-0.5) << "00:00:00";
    QTest::addRow("absent") << absent() << "";
    QTest::addRow("null") << null() << "";
    QTest::addRow("non-numeric text") << QVariant(QStringLiteral("soon")) << "";
    QTest::addRow("empty text") << QVariant(QString()) << "";
    // QVariant would convert true to the number 1, so a bool has to be turned away by its type.
    QTest::addRow("bool") << QVariant(true) << "";
    QTest::addRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << "";
}

void TestFormats::formatDuration()
{
    QFETCH(QVariant, seconds);
    QFETCH(QString, expected);
    QCOMPARE(ovrin::formatDuration(seconds), expected);
}

// The result is the first six characters, the mask and the last four, each end taken separately
// from the full text.
void TestFormats::maskAccount_data()
{
    QTest::addColumn<QVariant>("address");
    QTest::addColumn<QString>("expected");

    const QString address42 = QStringLiteral("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed");
    // Guards the literal the first row relies on; a failure returns from here before a row is
    // added.
    QCOMPARE(address42.size(), 42);
    QTest::addRow("42 characters") << QVariant(address42) << "0x5aAe" + kStars + "eAed";
    QTest::addRow("ten characters") << QVariant(QStringLiteral("abcdefghij")) << "abcdef" + kStars + "ghij";
    // With seven characters the ends share "def", which is shown on both sides rather than removed
    // from one.
    QTest::addRow("head and tail overlap") << QVariant(QStringLiteral("abcdefg")) << "abcdef" + kStars + "defg";
    // An end longer than the text yields the whole text, so "abc" stands on both sides.
    QTest::addRow("shorter than four") << QVariant(QStringLiteral("abc")) << "abc" + kStars + "abc";
    QTest::addRow("one character") << QVariant(QStringLiteral("x")) << "x" + kStars + "x";
    QTest::addRow("empty") << QVariant(QString()) << kStars;
    // The number is first written as 1234567890123, without exponent or fraction, and then masked
    // like text.
    QTest::addRow("number") << QVariant(1234567890123.0) << "123456" + kStars + "0123";
    // Without an account there is nothing to mask, so not even the stars are shown.
    QTest::addRow("absent") << absent() << "";
    QTest::addRow("null") << null() << "";
    QTest::addRow("list") << QVariant(QVariantList{1, 2}) << "";
}

void TestFormats::maskAccount()
{
    QFETCH(QVariant, address);
    QFETCH(QString, expected);
    const QString masked = ovrin::maskAccount(address);
    QCOMPARE(masked, expected);
}

// Bytes are divided by 1024^3 and rounded to a whole number, an exact half going towards positive
// infinity: 2.5 gives 3 and -2.5 gives -2.
void TestFormats::formatGiB_data()
{
    QTest::addColumn<QVariant>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::addRow("zero") << QVariant(0) << "0";
    QTest::addRow("exactly half") << QVariant(qlonglong(512) * 1024 * 1024) << "1";
    QTest::addRow("just under half") << QVariant(qlonglong(512) * 1024 * 1024 - 1) << "0";
    QTest::addRow("2.5 GiB goes up") << QVariant(2.5 * kGiB) << "3";
    // The cast on the first factor makes the whole product 64 bits wide; 16 GiB does not fit an
    // int.
    QTest::addRow("16 GiB") << QVariant(qlonglong(16) * 1024 * 1024 * 1024) << "16";
    QTest::addRow("16 GiB less a byte") << QVariant(qlonglong(16) * 1024 * 1024 * 1024 - 1) << "16";
    // 500e9 / 1073741824 is about 465.66, which rounds to 466.
    QTest::addRow("500 GB disk") << QVariant(500e9) << "466";
    QTest::addRow("8 GiB card") << QVariant(8 * kGiB) << "8";
    QTest::addRow("no grouping") << QVariant(12345 * kGiB) << "12345";
    QTest::addRow("numeric text") << QVariant(QStringLiteral("17179869184")) << "16";
    QTest::addRow("negative half goes up") << QVariant(-2.5 * kGiB) << "-2";
    QTest::addRow("absent") << absent() << "";
    QTest::addRow("null") << null() << "";
    QTest::addRow("non-numeric text") << QVariant(QStringLiteral("16GB")) << "";
}

void TestFormats::formatGiB()
{
    QFETCH(QVariant, bytes);
    QFETCH(QString, expected);
    QCOMPARE(ovrin::formatGiB(bytes), expected);
}

// Numbers are rounded to at most three fraction digits, trailing zeros are dropped, and the
// separators come from the locale passed in, so these rows do not depend on the machine's
// settings.
void TestFormats::formatThousands_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale fr(QLocale::French, QLocale::France);

    QTest::addRow("en zero") << en << QVariant(0) << "0";
    QTest::addRow("en 999") << en << QVariant(999) << "999";
    QTest::addRow("en 1000") << en << QVariant(1000) << "1,000";
    QTest::addRow("en 1234567") << en << QVariant(1234567) << "1,234,567";
    QTest::addRow("en three fraction digits") << en << QVariant(1234.5678) << "1,234.568";
    QTest::addRow("en no trailing zeros") << en << QVariant(1234.5) << "1,234.5";
    QTest::addRow("en whole double") << en << QVariant(2000.0) << "2,000";
    // The double nearest to 1.0005 lies slightly below it, so rounding the binary value would give
    // 1. The row expects rounding to work on the decimal digits as written.
    QTest::addRow("en rounds the written half up") << en << QVariant(1.0005) << "1.001";
    // 0.0625 is 1/16 and exact in binary, a true tie: half to even would give 0.062.
    QTest::addRow("en exact half away from zero") << en << QVariant(0.0625) << "0.063";
    QTest::addRow("en negative half away from zero") << en << QVariant(-0.0625) << "-0.063";
    QTest::addRow("en below half") << en << QVariant(2.0004) << "2";
    // Rounding carries into a fourth integer digit, so grouping has to come after rounding.
    QTest::addRow("en carry into integer") << en << QVariant(999.9995) << "1,000";
    QTest::addRow("en tiny") << en << QVariant(0.0005) << "0.001";
    QTest::addRow("en negative rounds to zero") << en << QVariant(-0.0001) << "0";
    QTest::addRow("en negative") << en << QVariant(-1234567.25) << "-1,234,567.25";
    QTest::addRow("en large integer") << en << QVariant(qlonglong(1234567890123)) << "1,234,567,890,123";
    // 1e21 is beyond the 64-bit integer range of about 9.2e18, so a path through qlonglong could
    // not produce this text.
    QTest::addRow("en beyond 18 digits") << en << QVariant(1e21) << "1,000,000,000,000,000,000,000";
    // The shortest text of this number has an exponent; its leading digits must not be taken for
    // 1.5.
    QTest::addRow("en far below a thousandth") << en << QVariant(1.5e-7) << "0";
    QTest::addRow("en numeric text") << en << QVariant(QStringLiteral("1234.5")) << "1,234.5";
    QTest::addRow("en text with exponent") << en << QVariant(QStringLiteral("1e3")) << "1,000";
    QTest::addRow("en non-numeric text") << en << QVariant(QStringLiteral("n/a")) << "";
    QTest::addRow("en empty text") << en << QVariant(QString()) << "";
    QTest::addRow("en absent") << en << absent() << "";
    QTest::addRow("en null") << en << null() << "";

    QTest::addRow("de 1000") << de << QVariant(1000) << "1.000";
    QTest::addRow("de grouping and decimal comma") << de << QVariant(1234567.891) << "1.234.567,891";
    QTest::addRow("de fraction") << de << QVariant(0.5) << "0,5";
    QTest::addRow("de negative") << de << QVariant(-1234.5) << "-1.234,5";
    QTest::addRow("de beyond 18 digits") << de << QVariant(1e21) << "1.000.000.000.000.000.000.000";

    // French groups with U+202F, the narrow no-break space. The escape takes exactly four hex
    // digits, so the 234 after it is ordinary text.
    QTest::addRow("fr narrow space") << fr << QVariant(1234567.5) << QString::fromUtf8("1\u202F234\u202F567,5");
    // The C locale omits grouping by default; the format still groups.
    QTest::addRow("C groups") << QLocale::c() << QVariant(1234567.5) << "1,234,567.5";
}

void TestFormats::formatThousands()
{
    QFETCH(QLocale, locale);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(ovrin::formatThousands(value, locale), expected);
}

void TestFormats::systemLocale()
{
    // Registered once per LANG: the one-argument form follows the system locale.
    const QByteArray lang = qgetenv("LANG");
    // On POSIX systems LC_ALL and LC_NUMERIC override LANG, so the expectation holds only where
    // they are unset or agree with it.
    QString expected;
    if (lang.startsWith("de_DE"))
        expected = QStringLiteral("1.234.567,891");
    else if (lang.startsWith("en_US") || lang.startsWith("C"))
        expected = QStringLiteral("1,234,567.891");
    else
        QSKIP("no expectation for this LANG");
    QCOMPARE(ovrin::formatThousands(QVariant(1234567.891)), expected);
    QCOMPARE(ovrin::formatThousands(QJsonValue(1234567.891)), expected);
}

void TestFormats::displayAsReceived_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::addRow("text") << QJsonValue(QStringLiteral("3.2 GHz")) << "3.2 GHz";
    QTest::addRow("empty text") << QJsonValue(QString()) << "";
    QTest::addRow("whole number") << QJsonValue(2400) << "2400";
    QTest::addRow("fraction") << QJsonValue(12.5) << "12.5";
    QTest::addRow("large number") << QJsonValue(1e21) << "1e+21";
    QTest::addRow("true") << QJsonValue(true) << "true";
    QTest::addRow("false") << QJsonValue(false) << "false";
    QTest::addRow("null") << QJsonValue(QJsonValue::Null) << "";
    QTest::addRow("undefined") << QJsonValue(QJsonValue::Undefined) << "";
    QTest::addRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << "";
    // Elements are joined without a separator and nested arrays are flattened in place; null and
    // the object add nothing. That leaves a, 1, true, b and 2.5.
    const QJsonArray nested{QStringLiteral("a"),  1, true, QJsonValue::Null, QJsonArray{QStringLiteral("b"), 2.5},
                            QJsonObject{{"c", 3}}};
    QTest::addRow("array joined, nested") << QJsonValue(nested) << "a1trueb2.5";
}

void TestFormats::displayAsReceived()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    QCOMPARE(ovrin::displayAsReceived(value), expected);
    // The variant form (what QML hands over) agrees with the JSON form.
    QCOMPARE(ovrin::displayAsReceived(value.toVariant()), expected);
}

void TestFormats::jsonInputs()
{
    // Fields taken straight from a decoded reply, present and missing.
    const QJsonObject reply = QJsonDocument::fromJson(
                                  R"({"running_time": 3725.9, "ram_size": 17179869184, "acc": "abc", "n": 1234567})")
                                  .object();
    QCOMPARE(ovrin::formatDuration(reply.value("running_time")), "01:02:05");
    QCOMPARE(ovrin::formatGiB(reply.value("ram_size")), "16");
    QCOMPARE(ovrin::maskAccount(reply.value("acc")), "abc" + kStars + "abc");
    QCOMPARE(ovrin::formatThousands(reply.value("n").toVariant(), QLocale(QLocale::English)), "1,234,567");

    // A key that is not there reads as Undefined, a different type from JSON null, so both are
    // tried below.
    const QJsonValue missing = reply.value("missing");
    QVERIFY(missing.isUndefined());
    QCOMPARE(ovrin::formatDuration(missing), QString());
    QCOMPARE(ovrin::formatGiB(missing), QString());
    QCOMPARE(ovrin::maskAccount(missing), QString());
    QCOMPARE(ovrin::formatThousands(missing), QString());
    QCOMPARE(ovrin::formatDuration(QJsonValue(QJsonValue::Null)), QString());

    // A QJsonValue wrapped in a QVariant is unwrapped.
    QCOMPARE(ovrin::formatDuration(QVariant::fromValue(QJsonValue(59.9))), "00:00:59");
}

// The limit counts UTF-16 units and includes the ellipsis, so a cut text keeps at most seven units
// of its own. In the last row the emoji takes units seven and eight; keeping seven would leave
// half of it, so only six stay.
void TestFormats::longTextsAreCut_data()
{
    // With a limit of 8 characters.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString ellipsis(QChar(0x2026));
    QTest::addRow("at the limit") << u"12345678"_qs << "12345678";
    QTest::addRow("one over") << u"123456789"_qs << "1234567" + ellipsis;
    QTest::addRow("far over") << QString(100000, u'x') << QString(7, u'x') + ellipsis;
    // A character outside the BMP is never split in half.
    QTest::addRow("surrogate pair at the cut") << u"123456😀xyz"_qs << "123456" + ellipsis;
}

void TestFormats::longTextsAreCut()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The warning is expected only for rows that are cut. It must be announced before the call,
    // and Qt Test fails the row if it does not arrive.
    if (text != expected)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"shown cut to 8$"_qs));
    QCOMPARE(ovrin::shownText(text, 8), expected);
}

void TestFormats::cutTextIsLoggedOnce()
{
    // What a screen shows "as received" is cut at the set limit, whatever the
    // value's kind. A 10 MB field read again and again (every binding
    // update) is cut each time and told once; a second such text is told once too.
    const int limit = 4096;
    const QString ellipsis(QChar(0x2026));
    const QJsonValue atLimit(QString(limit, u'a'));
    QCOMPARE(ovrin::displayAsReceived(atLimit), atLimit.toString());
    const QJsonValue huge(QString(10 * 1024 * 1024, u'a'));
    // Joined, the two strings make 5000 characters, though neither is over the limit alone; the
    // cut therefore applies to the joined text.
    const QJsonValue joined(QJsonArray{QString(3000, u'b'), QString(2000, u'c')});
    // Each ignoreMessage call swallows one matching warning. A repeat of either finds no entry
    // left and reaches failOnWarning, which fails the test.
    QTest::ignoreMessage(QtWarningMsg, "a text of 10485760 characters is shown cut to 4096");
    QTest::ignoreMessage(QtWarningMsg, "a text of 5000 characters is shown cut to 4096");
    QTest::failOnWarning(QRegularExpression(u"shown cut"_qs));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(ovrin::displayAsReceived(huge), QString(limit - 1, u'a') + ellipsis);
        QCOMPARE(ovrin::displayAsReceived(huge.toVariant()).size(), limit);
        // 3000 of b, 4096 - 3001 = 1095 of c and the ellipsis add up to 4096.
        QCOMPARE(ovrin::displayAsReceived(joined), QString(3000, u'b') + QString(limit - 3001, u'c') + ellipsis);
    }
}

// Runs under a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
