"""Submission against the scripted loopback supervisor, and job files
written and read back offline."""

import os
import shutil
import tempfile
import unittest

import _zt_test as hooks
from zt_testing import Supervisor, items, list_doc, private_folders, refused_port, write_client_config

CONFIG = private_folders()
# Submission reads ~/.zt.conf and the job-type search path: neither is this machine's.
os.environ["HOME"] = CONFIG
for variable in ["ZTPATH", "ZTJOBID", "ZTPGRPID", "ZTSUBID"]:
    os.environ.pop(variable, None)

import _zt  # noqa: E402  (after the folders are private)

P_AGENDA = 32768


def accepted(*names):
    return list_doc("job_list", [hooks.record("job", {"id": 500 + i, "name": n}) for i, n in enumerate(names)])


class SubmitTest(unittest.TestCase):
    def start(self, script, files=None):
        self.supervisor = Supervisor(CONFIG, script, files)
        self.addCleanup(self.supervisor.stop)

    def sent_jobs(self):
        submissions = [content for tag, _, content in self.supervisor.requests() if tag == 200]
        self.assertEqual(len(submissions), 1)
        self.assertEqual(submissions[0]["_type"], "job_list")
        return items(submissions[0])

    def test_arguments_in_order(self):
        self.start("reply 200 tag=1 content=jobs.xml\n", {"jobs.xml": accepted("j1", "j2", "j3", "j4")})
        got = _zt.submit({"name": "j1"}, [{"name": "j2"}, {"name": "j3"}], ({"name": "j4"},))
        self.assertEqual([(j["id"], j["name"]) for j in got], [(500, "j1"), (501, "j2"), (502, "j3"), (503, "j4")])
        self.assertEqual([j["name"] for j in self.sent_jobs()], ["j1", "j2", "j3", "j4"])

    def test_values_that_are_no_jobs_are_skipped(self):
        self.start("reply 200 tag=1 content=jobs.xml\n", {"jobs.xml": accepted("j1", "j2")})
        got = _zt.submit({"name": "j1"}, "x", [5, {"name": "j2"}, [{"name": "nested"}]], None)
        self.assertEqual([j["name"] for j in got], ["j1", "j2"])
        self.assertEqual([j["name"] for j in self.sent_jobs()], ["j1", "j2"])

    def test_the_preview_split(self):
        self.start("reply 200 tag=1 content=jobs.xml\n", {"jobs.xml": accepted("preview", "main")})
        job = {"name": "shot", "flags": P_AGENDA, "agenda": [{"name": n} for n in "abcde"]}
        got = _zt.submit(job)
        self.assertEqual([j["name"] for j in got], ["preview", "main"])
        # The supervisor's p-agenda limit is asked first (no answer: no limit).
        self.assertEqual(self.supervisor.tags(), [111, 200])
        preview, main = self.sent_jobs()
        self.assertEqual([w["name"] for w in items(preview["agenda"])], ["a", "e", "c"])
        self.assertEqual([w["name"] for w in items(main["agenda"])], ["b", "d"])
        self.assertEqual((int(preview["flags"]) & P_AGENDA, int(main["flags"]) & P_AGENDA), (P_AGENDA, 0))
        self.assertEqual(int(preview["cpus"]), 3)

    def test_refusals_give_false(self):
        self.start("reply 200 tag=4\n")
        self.assertIs(_zt.submit({"name": "j1"}), False)
        self.assertEqual(self.supervisor.tags(), [200])
        self.supervisor.stop()
        write_client_config(CONFIG, ["supervisor_host = 127.0.0.1:%d" % refused_port()])
        self.assertIs(_zt.submit({"name": "j1"}), False)
        self.assertNotEqual(_zt.error(), "")

    def test_no_jobs(self):
        self.start("reply 200 tag=1 content=jobs.xml\n", {"jobs.xml": list_doc("job_list", [])})
        self.assertEqual(_zt.submit(), [])
        self.assertEqual(self.sent_jobs(), [])


JOB = {"name": "comp", "priority": 7, "user": "artist", "cpus": 4, "flags": 1028, "package": {"frames": "1-10"},
       "agenda": [{"name": "f1", "status": "pending"}, {"name": "f2"}], "children": [{"name": "child"}]}


class JobFileTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zt-jobfile-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_both_formats_read_back(self):
        expected = hooks.roundtrip("job", JOB)
        for format_ in [1, 2]:
            path = self.path("job%d" % format_)
            written = _zt.archivejob(path, JOB, format_)
            self.assertEqual(written, os.path.getsize(path), format_)
            self.assertGreater(written, 0)
            self.assertEqual(_zt.recoverjob(path), expected, format_)
        with open(self.path("job2")) as f:
            self.assertTrue(f.read().startswith("<version>1</version>"))

    def test_unusable_arguments(self):
        path = self.path("job")
        cases = [(path, JOB, 3), (path, "job", 1), (path, JOB), (path,), (), (path, JOB, "x")]
        for args in cases:
            self.assertEqual(_zt.archivejob(*args), 0, args)
        self.assertFalse(os.path.exists(path))
        # A zero byte would cut the path short into another file's.
        self.assertEqual(_zt.archivejob(path + "\0.bak", JOB, 1), 0)
        self.assertFalse(os.path.exists(path))
        _zt.archivejob(path, JOB, 1)
        self.assertEqual(_zt.recoverjob(path + "\0.bak"), 0)
        os.remove(path)
        self.assertEqual(_zt.archivejob(self.path("missing/job"), JOB, 1), 0)
        self.assertEqual(_zt.recoverjob(), 0)
        self.assertEqual(_zt.recoverjob(self.path("missing")), 0)
        with open(path, "w") as f:
            f.write("")
        self.assertEqual(_zt.recoverjob(path), 0)


if __name__ == "__main__":
    unittest.main()
