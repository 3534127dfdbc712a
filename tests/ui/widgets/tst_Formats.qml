import QtQuick
import QtTest
import App.Widgets

// The formats as screens call them from QML, with JS values as arguments.
TestCase {
    name: "Formats"

    function test_fromQml_data() {
        const stars = "************************"
        return [
            { tag: "duration", fn: "formatDuration", arg: 3725.9, expected: "01:02:05" },
            { tag: "duration from a Date difference", fn: "formatDuration",
              arg: (Date.UTC(2024, 0, 1, 1, 0, 1) - Date.UTC(2024, 0, 1)) / 1000, expected: "01:00:01" },
            { tag: "duration undefined", fn: "formatDuration", arg: undefined, expected: "" },
            { tag: "duration null", fn: "formatDuration", arg: null, expected: "" },
            { tag: "mask", fn: "maskAccount", arg: "abc", expected: "abc" + stars + "abc" },
            { tag: "mask empty", fn: "maskAccount", arg: "", expected: stars },
            { tag: "mask undefined", fn: "maskAccount", arg: undefined, expected: "" },
            { tag: "GiB", fn: "formatGiB", arg: 16 * 1024 * 1024 * 1024, expected: "16" },
            { tag: "GiB 500 GB", fn: "formatGiB", arg: 500e9, expected: "466" },
            { tag: "GiB undefined", fn: "formatGiB", arg: undefined, expected: "" },
            // The test runs under LANG=C.UTF-8, which groups with "," and ".".
            { tag: "thousands", fn: "formatThousands", arg: 1234.5678, expected: "1,234.568" },
            { tag: "thousands text", fn: "formatThousands", arg: "1000", expected: "1,000" },
            { tag: "thousands not a number", fn: "formatThousands", arg: "n/a", expected: "" },
            { tag: "number", fn: "jsNumberToString", arg: 65.5, expected: "65.5" },
            { tag: "number exponent", fn: "jsNumberToString", arg: 1e21, expected: "1e+21" },
            { tag: "number undefined", fn: "jsNumberToString", arg: undefined, expected: "" },
            { tag: "as received text", fn: "displayAsReceived", arg: "3.2 GHz", expected: "3.2 GHz" },
            { tag: "as received number", fn: "displayAsReceived", arg: 0.1 + 0.2, expected: "0.30000000000000004" },
            { tag: "as received array", fn: "displayAsReceived", arg: [1, "a", true, null, [2.5]], expected: "1atrue2.5" },
            { tag: "as received object", fn: "displayAsReceived", arg: { a: 1 }, expected: "" },
            { tag: "as received bool", fn: "displayAsReceived", arg: false, expected: "false" },
            { tag: "as received undefined", fn: "displayAsReceived", arg: undefined, expected: "" },
        ]
    }

    function test_fromQml(data) {
        compare(Formats[data.fn](data.arg), data.expected)
    }
}
