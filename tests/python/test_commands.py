"""Query, filter, command and modification dicts, command results, and the
job and work id arguments of the command, log and history methods."""

import unittest

import _zt_test as hooks
from zt_testing import items, read_doc, xml_doc


def fields_of(record):
    return [(f["name"], chr(int(f["sign"]))) for f in items(record)]


def filter_of(record):
    return {"name": record["name"], "sign": chr(int(record["sign"])), "neg": record["neg"],
            "values": fields_of(record["fields"])}


def job_ids(command):
    return [(int(i["id"]), int(i["sub_id"])) for i in items(command["job_id_list"])]


def work_ids(command):
    return [(int(i["id"]), i["name"]) for i in items(command["work_id_list"])]


def groups(command):
    return items(command["group_list"])


def settings(command):
    return dict((k, int(command[k])) for k in ("restrictions", "background", "limit", "action"))


class QueryTest(unittest.TestCase):
    def test_which_dicts_are_queries(self):
        cases = [
            ({"fields": [{"value": "name"}]}, True), ({"filters": []}, True), ({"fields": ("a",)}, True),
            ({"fields": 5}, False), ({"filters": None}, False), ({"user": "x"}, False), ({}, False),
            ("fields", False), (None, False),
        ]
        for value, is_query in cases:
            self.assertEqual(hooks.record("query_if", value) is not None, is_query, value)

    def test_fields_and_filters(self):
        query = read_doc(hooks.record("query", {
            "fields": [{"value": "name"}, "skipped", {"value": ">id"}],
            "filters": [{"name": "id", "sign": "<", "neg": 1, "fields": [{"value": "12"}, 7]}, "skipped"],
        }))
        self.assertEqual(fields_of(query["field_list"]), [("name", "\0"), ("id", ">")])
        filters = [filter_of(f) for f in items(query["filter_list"])]
        self.assertEqual(filters, [{"name": "id", "sign": "<", "neg": "1", "values": [("12", "\0")]}])

    def test_filter_defaults(self):
        self.assertEqual(filter_of(read_doc(hooks.record("filter", {"sign": ""}))),
                         {"name": "", "sign": "=", "neg": "0", "values": []})
        self.assertIsNone(hooks.record("filter", "name"))

    def test_short_filter_form(self):
        filters = read_doc(hooks.record("filter_dict", {"user": "x", "id": [1, None, ">5"], 7: ("a",), "n": 8}))
        by_name = dict((f["name"], fields_of(f["fields"])) for f in items(filters))
        self.assertEqual(by_name, {"user": [("x", "\0")], "id": [("1", "\0"), ("5", ">")], "7": [("a", "\0")],
                                   "n": [("8", "\0")]})


class CommandTest(unittest.TestCase):
    def test_which_dicts_are_commands(self):
        cases = [
            ({"action": 207}, True), ({"limit": 0}, True), ({"restrictions": "x"}, True),
            ({"background": None}, True), ({"filters": []}, True), ({"jobids": ["1"]}, True),
            ({"workids": ()}, True), ({"groups": "farm"}, True), ({"jobids": "12"}, True),
            ({"jobids": 12}, False), ({"filters": 5}, False), ({"user": "x"}, False), ({}, False),
            ([("action", 1)], False),
        ]
        for value, is_command in cases:
            self.assertEqual(hooks.record("command_if", value) is not None, is_command, value)

    def test_defaults_and_settings(self):
        command = read_doc(hooks.record("command_if", {"action": 207}))
        self.assertEqual(settings(command), {"restrictions": 1, "background": 1, "limit": 0, "action": 207})
        command = read_doc(hooks.record("command", {"restrictions": 0, "background": "0", "limit": "5x",
                                                    "action": 2 ** 32 + 201}))
        self.assertEqual(settings(command), {"restrictions": 0, "background": 0, "limit": 5, "action": 201})
        self.assertIsNone(hooks.record("command", "x"))

    def test_id_and_group_lists(self):
        command = read_doc(hooks.record("command", {
            "jobids": ["12", "13.2", "14.*", 15, "16.", 2 ** 31 - 1, 17L, u"18.3", "-1", "19.-2", -2 ** 31],
            "workids": ["7:render", 8, "9:", "10:a:b", u"11:x", "12:a.b"], "groups": ["farm", 3, None, u"fx"]}))
        self.assertEqual(job_ids(command), [(12, -1), (13, 2), (14, -2), (15, -1), (16, -1), (2 ** 31 - 1, -1),
                                            (17, -1), (18, 3), (-1, -1), (19, -2), (-2 ** 31, -1)])
        self.assertEqual(work_ids(command), [(7, "render"), (8, ""), (9, ""), (10, "a:b"), (11, "x"), (12, "a.b")])
        self.assertEqual(groups(command), ["farm", "3", "", "fx"])

    def test_a_text_is_one_item_not_a_sequence_of_characters(self):
        for text in [str, unicode]:
            command = read_doc(hooks.record("command", {"jobids": text("12"), "workids": text("7:ab"),
                                                        "groups": text("farm")}))
            self.assertEqual(job_ids(command), [(12, -1)], text)
            self.assertEqual(work_ids(command), [(7, "ab")], text)
            self.assertEqual(groups(command), ["farm"], text)

    def test_ids_that_name_no_given_job_are_refused(self):
        # Each would otherwise reach the supervisor as some other job: 0 for
        # no number, the int limit past 32 bits, the first number of a range.
        cases = [
            ({"jobids": [2 ** 40]}, "jobids item %r is not a job id" % (2 ** 40,)),
            ({"jobids": ["12", 2 ** 31]}, "jobids item %r is not a job id" % (2 ** 31,)),
            ({"jobids": [-2 ** 31 - 1]}, "jobids item %r is not a job id" % (-2 ** 31 - 1,)),
            ({"jobids": ["5.99999999999"]}, "jobids item '5.99999999999' is not a job id"),
            ({"jobids": ["99999999999.1"]}, "jobids item '99999999999.1' is not a job id"),
            ({"jobids": [None]}, "jobids item None is not a job id"),
            ({"jobids": [""]}, "jobids item '' is not a job id"),
            ({"jobids": "abc"}, "jobids item 'abc' is not a job id"),
            ({"jobids": [u"\xe9"]}, "jobids item u'\\xe9' is not a job id"),
            ({"jobids": [1.5]}, "jobids item 1.5 is not a job id"),
            ({"jobids": [["12"]]}, "jobids item ['12'] is not a job id"),
            ({"jobids": ["12.x"]}, "jobids item '12.x' is not a job id"),
            ({"jobids": [".5"]}, "jobids item '.5' is not a job id"),
            ({"jobids": ["12-14"]}, "jobids item '12-14' is not a job id"),
            ({"jobids": ["12x"]}, "jobids item '12x' is not a job id"),
            ({"jobids": [" 12"]}, "jobids item ' 12' is not a job id"),
            ({"jobids": ["12.3.4"]}, "jobids item '12.3.4' is not a job id"),
            ({"jobids": ["x" * 200]}, "jobids item '" + "x" * 76 + "... is not a job id"),
            ({"workids": [2 ** 40]}, "workids item %r is not a work id" % (2 ** 40,)),
            ({"workids": ["99999999999:a"]}, "workids item '99999999999:a' is not a work id"),
            ({"workids": [":x"]}, "workids item ':x' is not a work id"),
            ({"workids": ["abc:render"]}, "workids item 'abc:render' is not a work id"),
            ({"workids": [None]}, "workids item None is not a work id"),
            ({"workids": u"\xe9:a"}, "workids item u'\\xe9:a' is not a work id"),
            ({"groups": [u"\xe9"]}, "groups item u'\\xe9' does not encode"),
        ]
        for kind in ["command", "command_if", "modify"]:
            for value, text in cases:
                value = dict(value, priority=1)
                with self.assertRaises(RuntimeError) as caught:
                    hooks.record(kind, value)
                self.assertEqual(str(caught.exception), text, (kind, value))


class ModifyTest(unittest.TestCase):
    def modify(self, value):
        xml = hooks.record("modify", value)
        return None if xml is None else read_doc(xml)

    def test_keys_become_fields_and_job_values(self):
        command = self.modify({"priority": 10, "package": {"a": "1"}, "name": "n", "cpus": 0, "prod_seq": "s"})
        self.assertEqual(fields_of(command["fields"]),
                         [("priority", "\0"), ("name", "\0"), ("cpus", "\0"), ("data", "\0"), ("prod_seq", "\0")])
        job = command["job"]
        self.assertEqual((job["priority"], job["name"], job["cpus"], job["data"], job["prod_seq"]),
                         ("10", "n", "1", "(=(a=1))", "s"))

    def test_package_alone_is_accepted(self):
        command = self.modify({"package": {"a": "1"}})
        self.assertEqual(fields_of(command["fields"]), [("data", "\0")])

    def test_a_fields_list_wins(self):
        command = self.modify({"fields": [{"value": "name"}], "priority": 5, "job": {"priority": 7}})
        self.assertEqual(fields_of(command["fields"]), [("name", "\0")])
        self.assertEqual(command["job"]["priority"], "7")

    def test_keys_replace_the_given_job(self):
        command = self.modify({"job": {"priority": 7, "user": "u"}, "notes": "n"})
        self.assertEqual((command["job"]["priority"], command["job"]["user"], command["job"]["notes"]),
                         ("-1", "", "n"))

    def test_nothing_to_change(self):
        for value in [{}, {"job": {"name": "x"}}, {"jobids": ["1"]}, {"fields": 5}, "priority"]:
            self.assertIsNone(self.modify(value), value)

    def test_groups_and_restrictions_are_both_command_and_job_keys(self):
        command = self.modify({"groups": "farm", "restrictions": "12abc"})
        self.assertEqual(groups(command), ["farm"])
        self.assertEqual(settings(command)["restrictions"], 1)
        self.assertEqual((command["job"]["groups"], command["job"]["restrictions"]), ("farm", "12abc"))
        self.assertEqual(settings(self.modify({"restrictions": "none"}))["restrictions"], 0)


def job_id(i, sub=-1):
    return ("job_id", [("id", i), ("sub_id", sub)])


def result_doc(jobs=(), works=(), hosts=()):
    return xml_doc(("result", [
        ("job_id_list", ("job_id_list", [("item", job_id(*j)) for j in jobs])),
        ("work_id_list", ("work_id_list", [("item", ("work_id", [("id", i), ("name", n)])) for i, n in works])),
        ("hostname_list", ("host_name_list",
                           [("item", ("host_name", [("host", h), ("port", p)])) for h, p in hosts])),
    ]))


class ResultTest(unittest.TestCase):
    def test_keys_only_for_lists_with_ids(self):
        cases = [
            (result_doc(), {}),
            (result_doc(jobs=[(12,), (13, 2)]), {"jobids": ["12", "13.2"]}),
            (result_doc(jobs=[(14, -2)], works=[(7, "render"), (8, "")], hosts=[("h1", 0), ("h2", 50011)]),
             {"jobids": ["14.*"], "workids": ["7:render", "8"], "hostnames": ["h1", "h2:50011"]}),
        ]
        for doc, expected in cases:
            self.assertEqual(hooks.todict("result", doc), expected)


def arguments(*args):
    return read_doc(hooks.record("arguments", args))


class IdArgumentTest(unittest.TestCase):
    def test_id_texts(self):
        cases = [
            ((12,), [(12, -1)], [(12, "")]),
            ((12, "13.1-3"), [(12, -1), (13, 1), (13, 2), (13, 3)], [(12, "")]),
            (("7:render",), [], [(7, "render")]),
            (("1-3",), [(1, -1), (2, -1), (3, -1)], [(1, ""), (2, ""), (3, "")]),
            (("3-1.2,1",), [(3, 2), (3, 1), (2, 2), (2, 1), (1, 2), (1, 1)], []),
            (("5.",), [(5, -1)], []),
            (("5.*",), [(5, -1)], []),
            (("7:a.b",), [], [(7, "a.b")]),
            (("5^2", 6L), [(6, -1)], [(6, "")]),
            (("x", 4), [(4, -1)], [(4, "")]),
        ]
        for args, jobs, works in cases:
            command = arguments(*args)
            self.assertEqual(job_ids(command), jobs, args)
            self.assertEqual(work_ids(command), works, args)
            self.assertEqual(int(command["restrictions"]), 0)

    def test_a_filter_dict_then_ids(self):
        command = arguments({"user": "x"}, "9")
        self.assertEqual([f["name"] for f in items(command["filter_list"])], ["user"])
        self.assertEqual(job_ids(command), [(9, -1)])

    def test_a_command_dict_takes_the_place_of_every_argument(self):
        command = arguments({"jobids": ["5"], "action": 201}, 1.5, "6")
        self.assertEqual(job_ids(command), [(5, -1)])
        self.assertEqual(settings(command), {"restrictions": 1, "background": 1, "limit": 0, "action": 201})

    def assertRaisesText(self, text, *args):
        with self.assertRaises(RuntimeError) as caught:
            hooks.record("arguments", args)
        self.assertEqual(str(caught.exception), text)

    def test_errors(self):
        self.assertRaisesText("workids() and jobids() are both empty")
        self.assertRaisesText("workids() and jobids() are both empty", {"user": "x"})
        self.assertRaisesText("workids() and jobids() are both empty", {"action": 207})
        self.assertRaisesText("workids() and jobids() are both empty", "5^2", "x")
        self.assertRaisesText("incorrect parameter at pos[2]", 12, "13", 1.5)
        self.assertRaisesText("incorrect parameter at pos[1]", {"user": "x"}, None)
        self.assertRaisesText("incorrect parameter at pos[0]", [12])

    def test_ranges_past_the_frame_limit_are_refused(self):
        for args in [("1-2000000000",), ("1-10000.1-10000",), (2 ** 40,), ("4294967297",)]:
            with self.assertRaises(RuntimeError) as caught:
                hooks.record("arguments", args)
            self.assertIn("id range", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
