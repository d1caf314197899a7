"""The worker-side methods: against the scripted peer standing for the local
worker and the supervisor's sub-port, in development mode, and with
assignments handed in as binary documents."""

import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import _zt_test as hooks
from zt_testing import SUB_SUPERVISOR, WORKER, Farm, private_folders

CONFIG = private_folders()
os.environ["ZTJOBID"] = "12"
os.environ["ZTSUBID"] = "3"

import _zt  # noqa: E402  (after the folders are private)

JOB = {"id": 12, "name": "comp", "agenda": [{"name": "f1"}, {"name": "f2"}]}
MAP = {"directmap": {"/a": "/b"}}


def assignment(job=JOB, subjob=None, pathmap=MAP, develop=0, xml=0):
    return hooks.assignment(job, subjob or {"id": 3}, pathmap, develop, xml)


PLAIN = assignment()
OTHER = assignment(job={"id": 40, "name": "other"}, subjob={"id": 7}, pathmap={})


def work_doc(name, status, count=0):
    return hooks.record("work", {"pid": 12, "subid": 3, "name": name, "status": status, "count": count})


def status_of(record):
    return int(record["status"]["value"])


def captured_stdout(call):
    """What call writes on file descriptor 1, and its result."""
    sys.stdout.flush()
    saved = os.dup(1)
    with tempfile.TemporaryFile() as out:
        os.dup2(out.fileno(), 1)
        try:
            result = call()
            sys.stdout.flush()
        finally:
            os.dup2(saved, 1)
            os.close(saved)
        out.seek(0)
        return out.read(), result


def run_child(code):
    """Runs code in a fresh interpreter with this test's folders."""
    child = subprocess.Popen([sys.executable, "-c", code], env=os.environ, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    out, err = child.communicate()
    return child.returncode, out, err


class PeerTest(unittest.TestCase):
    def setUp(self):
        # A plain assignment also ends development mode.
        _zt._assignment(PLAIN)

    def farm(self, script, files=None):
        farm = Farm(CONFIG, script, files)
        self.addCleanup(farm.stop)
        return farm


class AssignmentFromWorkerTest(PeerTest):
    def test_init_assign_then_the_assignment_methods(self):
        farm = self.farm("reply 100@2 tag=1 content=a.xml\n",
                         {"a.xml": assignment(job={"id": 12, "name": "fetched"}, subjob={"id": 3},
                                              pathmap={"directmap": {"/p": "/q"}}, xml=1)})
        self.assertIsNone(_zt._init_assign())
        [(role, tag, content)] = farm.requests()
        self.assertEqual((role, tag, content["_type"], content["id"], content["sub_id"]),
                         (WORKER, 100, "job_id", "12", "3"))
        cases = [
            (_zt.jobid, 12), (_zt.subid, 3),
            (lambda: _zt.jobobj()["name"], "fetched"), (lambda: _zt.subjobobj()["id"], 3),
            (_zt.workerpathmap, {"directmap": {"/p": "/q"}}),
            (lambda: _zt.convertpath("/p/x"), "/q/x"),
            (lambda: _zt.convertpath("/p/x", {"directmap": {"/p": "/r"}}), "/r/x"),
            (lambda: _zt.convertpath("/p/x", {}), "/p/x"),
            (lambda: _zt.convertpath("/p/x", "no map"), "/p/x"),
            (lambda: _zt.convertpath("/p/x", {"directmap": "no map"}), "/p/x"),
            (lambda: _zt.convertpath("/p/x", {"directmap": {"/p": "/r"}}, "more"), "/q/x"),
            (lambda: _zt.convertpath(), ""),
        ]
        for i, (call, expected) in enumerate(cases):
            self.assertEqual(call(), expected, i)
        self.assertEqual(len(farm.requests()), 1)

    def test_a_worker_that_hands_out_none_leaves_no_assignment(self):
        self.farm("reply 100@2 tag=1\n")
        _zt._init_assign()
        self.assertEqual((_zt.jobobj(), _zt.subjobobj(), _zt.jobid(), _zt.subid()), ({}, {}, 0, 0))
        self.assertEqual(_zt.convertpath("/a/x"), "/a/x")

    def test_without_any_assignment(self):
        farm = self.farm("reply default tag=1\n")
        code = ("import _zt\n"
                "print _zt.jobobj(), _zt.subjobobj(), _zt.jobid(), _zt.subid(), repr(_zt.convertpath('/a/x'))\n"
                "print _zt.reportjob('complete')\n")
        rc, out, err = run_child(code)
        lines = out.splitlines()
        self.assertEqual((rc, lines[0], lines[-1]), (0, "{} {} 0 0 '/a/x'", "None"), err)
        self.assertIn("couldn't obtain assignment", err)
        self.assertIn("unable to report job...  assignment not available.", out)
        self.assertEqual(farm.requests(), [])


class WorkTest(PeerTest):
    def test_request_and_report(self):
        farm = self.farm("reply 600@1 tag=1 content=w.xml\nreply default tag=1\n",
                         {"w.xml": work_doc("f1", "running")})
        got = _zt.requestwork()
        self.assertEqual((got["name"], got["status"], got["pid"], got["subid"]), ("f1", "running", 12, 3))
        self.assertIsNone(_zt.reportwork({"name": "f1", "status": "complete", "resultpackage": {"out": "a"},
                                          "count": 5, "data": "not sent"}))
        self.assertIsNone(_zt.reportwork({"pid": 30, "subid": 4, "id": 9, "name": "g", "status": "failed",
                                          "result": "r", "address": 0x7f000001}))
        sent = [(role, tag, c["_type"], c.get("name"), c.get("seq"), c.get("result"), c.get("pid"), c.get("sub_id"))
                for role, tag, c in farm.requests()]
        self.assertEqual(sent, [
            (SUB_SUPERVISOR, 600, "job_id", None, None, None, None, "3"),
            # The handed-out item is announced with its new sequence number.
            (SUB_SUPERVISOR, 602, "work", "f1", "3", "", "12", "3"),
            (WORKER, 602, "work", "f1", "3", "", "12", "3"),
            (SUB_SUPERVISOR, 602, "work", "f1", "6", "(=(out=a))", "12", "3"),
            (SUB_SUPERVISOR, 602, "work", "g", "3", "r", "30", "4"),
        ])
        requests = farm.requests()
        report = requests[3][2]
        self.assertEqual((status_of(report), report["count"], report["data"]), (16, "0", ""))
        self.assertNotEqual(report["host"], "")
        other = requests[4][2]
        self.assertEqual((status_of(other), other["id"], other["address"]["value"]), (32, "9", str(0x7f000001)))

    def test_ends_of_the_work(self):
        farm = self.farm("reply 600@1 tag=1 content=done.xml\nreply 600@1 tag=1 content=stop.xml\n"
                         "reply 600@1 tag=1\nreply default tag=1\n",
                         {"done.xml": work_doc("", "complete"), "stop.xml": work_doc("", "pending")})
        # Complete, preempted, and a reply without a work item (complete as well).
        self.assertEqual([_zt.requestwork()["status"] for _ in range(3)], ["complete", "pending", "complete"])
        self.assertEqual([tag for _, tag, _ in farm.requests()], [600, 600, 600])

    def test_unusable_reports(self):
        farm = self.farm("reply default tag=1\n")
        cases = [
            (lambda: _zt.reportwork(), ""), (lambda: _zt.reportwork("f1"), "ERROR: unable to report back work status.\n"),
            (lambda: _zt.reportjob(), ""),
            (lambda: _zt.reportjob(5), "ERROR: unable to report back job status-- input not a string representing "
                                       "status or a dict representing a subjob\n"),
        ]
        for call, line in cases:
            self.assertEqual(captured_stdout(call), (line, None))
        self.assertEqual(farm.requests(), [])


class JobReportTest(PeerTest):
    def test_status_and_subjob_reports(self):
        farm = self.farm("reply 206@2 tag=1\n")
        self.assertIsNone(_zt.reportjob("complete"))
        self.assertIsNone(_zt.reportjob({"id": 99, "status": "failed", "package": {"k": "v"}, "result": "r",
                                         "count": 4, "allocations": "not sent"}))
        sent = [(role, tag, status_of(c), c["pid"], c["id"], c["data"], c["result"], c["count"], c["allocations"])
                for role, tag, c in farm.requests()]
        self.assertEqual(sent, [(WORKER, 206, 16, "12", "3", "", "", "0", ""),
                                (WORKER, 206, 32, "12", "3", "(=(k=v))", "r", "0", "")])

    def test_a_shutdown_order_ends_the_process_after_its_output(self):
        self.farm("reply 206@2 tag=203\n")
        code = ("import sys, _zt, _zt_test\n"
                "_zt._assignment(%r)\n"
                "print 'before'\n"
                "sys.stderr.write('on the error stream\\n')\n"
                "_zt.reportjob('running')\n"
                "print 'after'\n" % PLAIN)
        rc, out, err = run_child(code)
        self.assertEqual(rc, 1, err)
        self.assertTrue(out.startswith("before\n"), out)
        self.assertNotIn("after", out)
        self.assertIn("on the error stream", err)
        self.assertIn("received order to shutdown.", out)


class AssignmentArgumentTest(PeerTest):
    def test_documents_and_arguments_that_are_not(self):
        _zt._assignment(OTHER)
        self.assertEqual((_zt.jobid(), _zt.subid(), _zt.workerpathmap()), (40, 7, {}))
        # Anything but str arguments changes nothing.
        for args in [(5,), (PLAIN, 5), (None,), (u"text",)]:
            self.assertIsNone(_zt._assignment(*args))
            self.assertEqual(_zt.jobid(), 40, args)
        # The documents are read in turn into one assignment.
        self.assertIsNone(_zt._assignment(OTHER, PLAIN))
        self.assertEqual((_zt.jobid(), _zt.subid(), _zt.jobobj()["name"]), (12, 3, "comp"))

    def test_records_outlive_the_assignment_they_came_from(self):
        # One thread swaps assignments while others convert the current job:
        # an assignment freed under a reader would be caught by the sanitizer.
        names = set()
        failures = []

        def swap():
            for i in range(1500):
                _zt._assignment(PLAIN if i % 2 else OTHER)

        def read():
            for _ in range(1500):
                job = _zt.jobobj()
                sub = _zt.subjobobj()
                if job.get("name") not in ("comp", "other") or sub.get("id") not in (3, 7):
                    failures.append((job.get("name"), sub.get("id")))
                names.add(job.get("name"))

        threads = [threading.Thread(target=swap)] + [threading.Thread(target=read) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        self.assertEqual(failures, [])
        self.assertTrue(names <= set(["comp", "other"]))


class DevelopmentModeTest(PeerTest):
    def test_the_agenda_is_handed_out_locally(self):
        farm = self.farm("reply default tag=1\n")
        folder = tempfile.mkdtemp(prefix="zt-dev-")
        path = os.path.join(folder, "job.xml")
        with open(path, "w") as f:
            f.write(hooks.record("job", {"id": 77, "name": "dev", "agenda": [{"name": "f1"}, {"name": "f2"}]}))
        self.assertEqual(_zt._setjob(path), 0)
        self.assertEqual((_zt.jobid(), _zt.jobobj()["name"]), (0, "dev"))
        got = [(w["name"], w["status"]) for w in [_zt.requestwork() for _ in range(4)]]
        self.assertEqual(got, [("f1", "running"), ("f2", "running"), ("", "complete"), ("", "complete")])
        self.assertIsNone(_zt.reportwork({"name": "f1", "status": "complete"}))
        self.assertIsNone(_zt.reportjob("complete"))
        # Without a path nothing is loaded.
        self.assertEqual(_zt._setjob(), 0)
        self.assertEqual(_zt.jobobj()["name"], "dev")
        self.assertEqual(farm.requests(), [])


class ConvertPathTest(unittest.TestCase):
    def test_a_map_that_multiplies_the_path_leaves_it_as_it_was(self):
        # Each entry turns every copy of its letter into a thousand letters,
        # a hundred of each: in whatever order the entries come, a few of them
        # make a path longer than any real one.
        letters = "abcdefghij"
        pathmap = {"directmap": dict((c, letters * 100) for c in letters)}
        start = time.time()
        self.assertEqual(_zt.convertpath(letters, pathmap), letters)
        self.assertLess(time.time() - start, 10)
        self.assertIn("path not converted", _zt.error())
        # A map that stays below the bound still converts.
        self.assertEqual(_zt.convertpath("ab", {"directmap": {"a": "x" * 1000}}), "x" * 1000 + "b")


if __name__ == "__main__":
    unittest.main()
