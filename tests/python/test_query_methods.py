"""The query, log and history methods against the scripted loopback
supervisor: the query or command that went out and the dicts that came back."""

import unittest

import _zt_test as hooks
from zt_testing import Supervisor, items, list_doc, private_folders, time_value, xml_doc

CONFIG = private_folders()

import _zt  # noqa: E402  (after the folders are private)

JOBS = list_doc("job_list", [hooks.record("job", {"id": 100, "name": "comp"}),
                             hooks.record("job", {"id": 101, "name": "light", "priority": 7})])
HOSTS = xml_doc(("host_list", [("item", ("host", [("name", "render01"), ("cluster", "/farm")])),
                               ("item", ("host", [("name", "render02")]))]))


def log(job, sub, data):
    return ("log", [("job_id", job), ("sub_id", sub), ("data", data)])


def fields_of(record):
    return [(f["name"], chr(int(f["sign"]))) for f in items(record["field_list"])]


def filters_of(record):
    return [(f["name"], [v["name"] for v in items(f["fields"])]) for f in items(record["filter_list"])]


def job_ids(record):
    return [(int(i["id"]), int(i["sub_id"])) for i in items(record["job_id_list"])]


class PeerTest(unittest.TestCase):
    def start(self, script, files=None):
        self.supervisor = Supervisor(CONFIG, script, files)
        self.addCleanup(self.supervisor.stop)


class QueryMethodsTest(PeerTest):
    def test_each_method_its_tag_and_records(self):
        self.start("reply 100 tag=1 content=jobs.xml\nreply 1002 tag=1 content=jobs.xml\n"
                   "reply 101 tag=1 content=hosts.xml\nreply 1003 tag=1 content=hosts.xml\n",
                   {"jobs.xml": JOBS, "hosts.xml": HOSTS})
        for method, tag in [(_zt.jobinfo, 100), (_zt.joborder, 1002)]:
            jobs = method()
            self.assertEqual([(j["id"], j["name"], j["priority"]) for j in jobs], [(100, "comp", -1), (101, "light", 7)])
            self.assertEqual(self.supervisor.requests()[-1][:2], (tag, 24))
        for method, tag in [(_zt.hostinfo, 101), (_zt.hostorder, 1003)]:
            hosts = method()
            self.assertEqual([(h["name"], h["cluster"]) for h in hosts], [("render01", "/farm"), ("render02", "")])
            self.assertEqual(self.supervisor.requests()[-1][0], tag)
        # jobinfo() asks for everything: no fields, no filters.
        first = self.supervisor.requests()[0][2]
        self.assertEqual((first["_type"], fields_of(first), filters_of(first)), ("query", [], []))

    def test_fields_and_filters(self):
        self.start("reply default tag=1 content=jobs.xml\n", {"jobs.xml": JOBS})
        cases = [
            ((["id", ">name"], {"user": "x"}), [("id", "\0"), ("name", ">")], [("user", ["x"])]),
            ((("id",),), [("id", "\0")], []),
            (({"user": "x"},), [], [("user", ["x"])]),
            (({"filters": [{"name": "id", "fields": [{"value": "12"}]}]},), [], [("id", ["12"])]),
            (({"fields": [{"value": "name"}], "user": "ignored"},), [("name", "\0")], []),
            (("id", {"user": "x"}), [], []),
            (([], {"user": "x"}, {"user": "y"}), [], [("user", ["x"])]),
        ]
        for args, fields, filters in cases:
            self.assertEqual(len(_zt.jobinfo(*args)), 2, args)
            query = self.supervisor.requests()[-1][2]
            self.assertEqual((fields_of(query), filters_of(query)), (fields, filters), args)

    def test_failures_give_empty_lists(self):
        self.start("reply 100 tag=4\nreply 101 tag=1 content=jobs.xml\n", {"jobs.xml": JOBS})
        self.assertEqual(_zt.jobinfo(), [])
        # A host query answered with jobs.
        self.assertEqual(_zt.hostinfo(), [])
        self.assertEqual(self.supervisor.tags(), [100, 101])


class LogMethodsTest(PeerTest):
    def setUp(self):
        _zt.setlogpath("USE_SUPERVISOR")

    def tearDown(self):
        _zt.setlogpath("")

    def test_output_comes_in_chunks(self):
        files = {"one.xml": xml_doc(("log_list", [("item", log(12, -1, "abc")), ("item", log(13, 1, "x"))])),
                 "two.xml": xml_doc(("log_list", [("item", log(12, -1, "defg"))])),
                 "end.xml": xml_doc(("log_list", [("item", log(12, -1, ""))]))}
        for method, tag in [(_zt.stdout, 104), (_zt.stderr, 105)]:
            self.start("reply %d tag=1 content=one.xml\nreply %d tag=1 content=two.xml\n"
                       "reply %d tag=1 content=end.xml\n" % (tag, tag, tag), files)
            got = method(12, "13.1")
            self.assertEqual(got, [{"jobid": 12, "subid": -1, "data": "abcdefg"},
                                   {"jobid": 13, "subid": 1, "data": "x"}])
            requests = self.supervisor.requests()
            self.assertEqual([t for t, _, _ in requests], [tag] * 3)
            positions = []
            for _, content_type, content in requests:
                self.assertEqual((content_type, int(content["action"])), (30, 0))
                self.assertEqual(job_ids(content), [(12, -1), (13, 1)])
                filters = dict(filters_of(content))
                self.assertEqual(filters["len"], ["1024000"])
                positions.append(filters["pos"])
            self.assertEqual(positions, [["0"], ["3"], ["7"]])
            self.supervisor.stop()

    def test_stats_and_history(self):
        history = xml_doc(("history_list", [
            ("item", ("history", [("job_id", 12), ("sub_id", -1), ("stamp", time_value(1500000000)),
                                  ("comment", "started"), ("work_id", "12:a")]))]))
        self.start("reply 110 tag=1 content=stats.xml\nreply 103 tag=1 content=history.xml\n",
                   {"stats.xml": xml_doc(("log_list", [("item", log(12, -1, "cpu=3"))])), "history.xml": history})
        self.assertEqual(_zt.stats({"len": 5}, 12), [{"jobid": 12, "subid": -1, "data": "cpu=3"}])
        hist = _zt.hist("12")
        self.assertEqual([(h["jobid"], h["subid"], h["comment"], h["workid"], h["timestamp"]) for h in hist],
                         [(12, -1, "started", "12:a", 1500000000)])
        (stats_tag, _, stats), (hist_tag, _, request) = self.supervisor.requests()
        self.assertEqual((stats_tag, hist_tag), (110, 103))
        self.assertEqual(filters_of(stats), [("len", ["5"])])
        self.assertEqual(job_ids(request), [(12, -1)])

    def test_argument_errors_and_failures(self):
        self.start("reply 104 tag=4\n")
        for method in [_zt.hist, _zt.stats, _zt.stdout, _zt.stderr]:
            with self.assertRaises(RuntimeError) as caught:
                method()
            self.assertEqual(str(caught.exception), "workids() and jobids() are both empty")
        with self.assertRaises(RuntimeError) as caught:
            _zt.stdout(12, [13])
        self.assertEqual(str(caught.exception), "incorrect parameter at pos[1]")
        self.assertEqual(self.supervisor.requests(), [])
        self.assertEqual(_zt.stdout(12), [])


if __name__ == "__main__":
    unittest.main()
