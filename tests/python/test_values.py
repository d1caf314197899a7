"""Plain values, field, configuration and path-map dicts, and package values."""

import os
import subprocess
import sys
import unittest

import _zt
import _zt_test as hooks
from zt_testing import read_doc


class TextTest(unittest.TestCase):
    CASES = [
        (None, ""), (12, "12"), (12L, "12"), ("ab", "ab"), (1.5, ""), (True, "1"), (False, "0"),
        (-7, "-7"), ("a\0b", "a\0b"), ([1], ""), ({}, ""), (u"ab", ""),
        # Numbers past 32 bits keep every digit: a cut one would name another job.
        (2 ** 40, "1099511627776"), (-2 ** 63, "-9223372036854775808"), (2 ** 100, str(2 ** 100)),
        (-2 ** 70, str(-2 ** 70)),
    ]

    def test_cases(self):
        for value, text in self.CASES:
            self.assertEqual(hooks.to_string(value), text, repr(value))


class IntTest(unittest.TestCase):
    CASES = [
        (42, 42), (12L, 12), ("42abc", 42), ("abc", 0), ("", 0), (None, 0), (True, 1), (False, 0),
        ("  -7x", -7), (1.9, 0), (u"42", 0), ([4], 0),
        # Past 32 bits the low 32 bits count, the same for ints and longs of any size.
        (2 ** 32 + 5, 5), (2 ** 31, -2 ** 31), (-2 ** 31 - 1, 2 ** 31 - 1), (2 ** 100 + 3, 3),
        (2 ** 64 - 1, -1), (-2 ** 64 - 2, -2), (long(2 ** 33 + 7), 7),
        # Texts saturate instead.
        ("99999999999", 2 ** 31 - 1), ("-99999999999", -2 ** 31),
    ]

    def test_cases(self):
        for value, number in self.CASES:
            self.assertEqual(hooks.to_int(value), number, repr(value))


def field_of(xml):
    record = read_doc(xml)
    return record["name"], chr(int(record["sign"]))


class FieldTest(unittest.TestCase):
    def test_value_and_sign(self):
        cases = [
            ({"value": ">5"}, ("5", ">")),
            ({"value": ">5", "sign": "="}, ("5", "=")),
            ({"value": ">5", "sign": ""}, ("5", ">")),
            ({"value": "name"}, ("name", "\0")),
            ({"sign": "<<"}, ("", "<")),
            ({"value": 5}, ("", "\0")),
            ({"value": u"~abc"}, ("abc", "~")),
        ]
        for value, expected in cases:
            self.assertEqual(field_of(hooks.record("field", value)), expected, value)

    def test_not_a_dict(self):
        for value in ["value", None, [("value", "a")]]:
            self.assertIsNone(hooks.record("field", value))


class ConfigTest(unittest.TestCase):
    def test_round_trip(self):
        config = {"a": "1", "b": "x y", "c": ""}
        self.assertEqual(hooks.roundtrip("config", config), config)

    def test_pairs_that_are_not_texts_are_left_out(self):
        config = {"a": 1, 2: "b", "c": None, u"d": u"e", u"\xe9": "f", "g": u"\xe9", "h": "i"}
        self.assertEqual(hooks.roundtrip("config", config), {"d": "e", "h": "i"})

    def test_not_a_dict(self):
        self.assertIsNone(hooks.roundtrip("config", "a = 1"))


class PathMapTest(unittest.TestCase):
    def test_edge_cases(self):
        self.assertEqual(hooks.roundtrip("pathmap", {}), {})
        self.assertEqual(hooks.roundtrip("pathmap", {"other": 1}), {})
        self.assertEqual(hooks.roundtrip("pathmap", {"directmap": {}}), {})
        self.assertIsNone(hooks.roundtrip("pathmap", {"directmap": "x"}))
        self.assertIsNone(hooks.roundtrip("pathmap", ["directmap"]))

    def test_round_trip_keeps_the_mapping(self):
        direct = {"a": "b", "c": "d", "X:\\proj": "/mnt/proj"}
        self.assertEqual(hooks.roundtrip("pathmap", {"directmap": direct}), {"directmap": direct})
        back = hooks.roundtrip("pathmap", {"directmap": {"/a": "/b"}})
        self.assertEqual(hooks.convertpath("/a/x", back), "/b/x")
        self.assertEqual(hooks.convertpath("/a/x", {"directmap": {"/a": "/b"}}), "/b/x")


class PackageTest(unittest.TestCase):
    def test_written_and_read(self):
        cases = [
            ({"a": "1", "b": ["x", "y"]}, "(=(a=1)(b=(=x)(=y)))", {"a": "1", "b": ["x", "y"]}),
            ({"a=b": "1"}, "(=(a\\=b=1))", {"a=b": "1"}),
            ({"p(q)\\": "v=(w)\\"}, "(=(p\\(q\\)\\\\=v\\=\\(w\\)\\\\))", {"p(q)\\": "v=(w)\\"}),
            (5, "(=5)", "5"),
            (2 ** 40, "(=1099511627776)", "1099511627776"),
            (None, "(=)", None),
            ("", "(=)", None),
            ({"": "x"}, "(=(=x))", ["x"]),
            (("a", ["b"]), "(=(=a)(=(=b)))", ["a", ["b"]]),
            ({1: "one"}, "(=(1=one))", {"1": "one"}),
        ]
        for value, text, back in cases:
            self.assertEqual(hooks.package_text(value), text, repr(value))
            self.assertEqual(hooks.package_value(text), back, text)
            self.assertEqual(_zt.packageStrToDict(text), back, text)

    def test_reading_tolerates_damage(self):
        cases = [
            ("", None), ("abc", None), ("(=(a=1)", {"a": "1"}), ("(=(a=1\\", {"a": "1"}),
            ("(=(a=1)zz(b=2))", {"a": "1", "b": "2"}), ("(=(a=1)(a=2))", {"a": "2"}),
            ("(=(=x)(n=y))", ["x", "y"]), ("(name=value)", "value"),
        ]
        for text, value in cases:
            self.assertEqual(hooks.package_value(text), value, text)

    def test_other_mappings_give_their_text_keys(self):
        class Mapping(object):
            def keys(self):
                return ["k", 3]

            def __getitem__(self, key):
                return "v"

            def __len__(self):
                return 2

        self.assertEqual(hooks.package_text(Mapping()), "(=(k=v))")

    def test_nesting_is_bounded(self):
        value = "x"
        for _ in range(150):
            value = [value]
        self.assertEqual(hooks.package_value(hooks.package_text(value)), value)
        for _ in range(100):
            value = [value]
        self.assertRaises(RuntimeError, hooks.package_text, value)
        looped = []
        looped.append(looped)
        self.assertRaises(RuntimeError, hooks.package_text, looped)
        looped_dict = {}
        looped_dict["a"] = looped_dict
        self.assertRaises(RuntimeError, hooks.package_text, looped_dict)
        self.assertEqual(len(hooks.package_value("(=" * 150 + ")" * 150)), 1)
        self.assertRaises(RuntimeError, hooks.package_value, "(=" * 300)
        self.assertRaises(RuntimeError, _zt.packageStrToDict, "(=" * 100000)

    def test_an_unknown_kind_is_reported_and_left_empty(self):
        script = "import _zt_test; print repr(_zt_test.package_text({'a': 1.5, 'b': '2'}))"
        out = subprocess.check_output([sys.executable, "-c", script], env=os.environ)
        self.assertEqual(out, "unrecognized object encountered during conversion.\n'(=(a=)(b=2))'\n")

    def test_package_str_to_dict_arguments(self):
        self.assertIsNone(_zt.packageStrToDict(""))
        self.assertRaises(TypeError, _zt.packageStrToDict)
        self.assertRaises(TypeError, _zt.packageStrToDict, 5)


if __name__ == "__main__":
    unittest.main()
