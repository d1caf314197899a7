"""Package text beyond the written table: values read back by value, texts a
supervisor may send (unnamed later children, cut-off texts, zero bytes) and
nesting far past the bound."""

import random
import unittest

import _zt_test as hooks

import _zt


class PackageTextTest(unittest.TestCase):
    def test_values_read_back_by_value(self):
        values = [
            {"a": "1", "b": ["x", "y"]}, {"a=b": "1"}, {"p(q)\\": "v=(w)\\"}, "5", ["a", ["b", ["c"]]],
            {"outer": {"inner": {"leaf": "v"}, "list": ["1", "2"]}}, ["x", None, "y"],
            {"zero": "a\0b", "n\0m": "v"}, "\0", ["(", ")", "=", "\\"],
        ]
        for value in values:
            text = hooks.package_text(value)
            self.assertEqual(hooks.package_value(text), value, repr(value))
        # Numbers come back as their text.
        self.assertEqual(hooks.package_value(hooks.package_text({"n": 7, "l": [2 ** 70]})),
                         {"n": "7", "l": [str(2 ** 70)]})

    def test_texts_a_supervisor_may_send(self):
        cases = [
            # A dict whose later child has no name keys it "".
            ("(=(a=1)(=2))", {"a": "1", "": "2"}),
            ("(=(a=1)(=2)(=3))", {"a": "1", "": "3"}),
            ("(=(a=(=x)(=y))(=(b=1)))", {"a": ["x", "y"], "": {"b": "1"}}),
            # Cut off anywhere: every read stops at the end of the text.
            ("(", None), ("(=", None), ("(a", None), ("(a=", None), ("(\\", None), ("(a\\", None),
            ("(=(a=1)(b=", {"a": "1", "b": None}), ("(=(a=1)(b", {"a": "1", "b": None}),
            ("(=(a=1)(b\\", {"a": "1", "b": None}), ("(=(a=x\\", {"a": "x"}),
            ("(=(a=1)\\", {"a": "1"}), (")", None), ("(=))))", None),
            # "(" is an ordinary character of a name: no nesting at all.
            ("(" * 100000, None),
            # Zero bytes are kept, in names and values.
            ("(=(a\0=x\0y))", {"a\0": "x\0y"}),
        ]
        for text, value in cases:
            self.assertEqual(hooks.package_value(text), value, repr(text))

    def assertReadsBack(self, text):
        value = hooks.package_value(text)
        written = hooks.package_text(value)
        self.assertEqual(hooks.package_value(written), value, "%r read as %r, written as %r" % (text, value, written))
        if "\0" not in text:
            self.assertEqual(_zt.packageStrToDict(written), _zt.packageStrToDict(text), repr(text))

    def test_what_is_read_writes_back_to_the_same_value(self):
        texts = [
            # "(" and ")" are ordinary in a name, so a name may swallow what
            # looks like a child; the dict it ends in keys "" an unnamed child.
            "(=(a(a=1)(=2)", "(=(a(a=1)(=2))", "(=(a)(b=1))", "(=(a=1)(=2))", "(=(a=1)(=2)(=3))",
            "(=(a=(=x)(=y))(=(b=1)))", "(=(a=1)(=(=x)))", "(=(=x)(n=y))", "(=(b=(c=1)(=2))(=3))",
            "(=(a=1)(=(=2)(k=3)))", "(=(x=(a=1)(=))(=))", "(=(a=1)(=)(b=2))", "((=(a=1)(=2))",
            "(=(\\==1)(=2))", "(=(\\(=1)(=\\))", "(=(a\\=b(=c)(=d))", "(=(a=1)x(=2))", "(=(()=1)(=2))",
            "(=(a=\\(=x)(=y)", "(=(a=)(=b)(=c))", "(a=b(c=d)(=e))", "(=(=(k=v)(=w))(=z))",
            "(=" * 201 + ")" * 201, "(=" * 200 + "(a=1)(=2)" + ")" * 200,
            "(=(a\0=1)(=\0))",
        ]
        for text in texts:
            self.assertReadsBack(text)

    def test_random_texts_write_back_to_the_same_value(self):
        pieces = ["(", ")", "=", "\\", "a", "b", "(=", "(a=", "(b=", "(=)", "(a=1)", "(=2)", "\\("]
        rng = random.Random(20240607)
        for _ in range(3000):
            self.assertReadsBack("".join(rng.choice(pieces) for _ in range(rng.randint(1, 16))))

    def test_deep_nesting_ends_cleanly(self):
        for text in ["(=" * 100000, "(=" * 100000 + ")" * 100000, "(a=(b=" * 50000]:
            self.assertRaises(RuntimeError, hooks.package_value, text)
            self.assertRaises(RuntimeError, _zt.packageStrToDict, text)
        deep = "leaf"
        for _ in range(100000):
            deep = [deep]
        self.assertRaises(RuntimeError, hooks.package_text, deep)
        deep = {}
        inner = deep
        for _ in range(100000):
            inner["k"] = {}
            inner = inner["k"]
        self.assertRaises(RuntimeError, hooks.package_text, deep)
        # The module goes on working after each refusal.
        self.assertEqual(_zt.packageStrToDict("(=(a=1))"), {"a": "1"})

    def test_packages_in_records_keep_their_bytes(self):
        work = hooks.roundtrip("work", {"name": "f", "resultpackage": {"out": "a\0b"}})
        self.assertEqual(work["resultpackage"], {"out": "a\0b"})
        self.assertEqual(work["result"], "(=(out=a\0b))")
        subjob = hooks.roundtrip("subjob", {"package": ["x", "(=)"]})
        self.assertEqual(subjob["package"], ["x", "(=)"])


if __name__ == "__main__":
    unittest.main()
