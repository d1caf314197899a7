"""Several Python threads running the worker-side and administration methods
at once against the scripted peer: each lets the interpreter lock go while it
waits for the peer (the assignment fetch and the event wait included), and
the answers and the module state do not cross between threads."""

import os
import unittest

import _zt_test as hooks
from zt_testing import Farm, check_at_once, check_each_lets_the_lock_go, private_folders, xml_doc

CONFIG = private_folders()
os.environ["ZTJOBID"] = "12"
os.environ["ZTSUBID"] = "3"

import _zt  # noqa: E402  (after the folders are private)

ASSIGNMENT = hooks.assignment({"id": 12, "name": "comp"}, {"id": 3}, {"directmap": {"/a": "/b"}}, 0, 0)

FILES = {
    "assign.xml": hooks.assignment({"id": 12, "name": "comp"}, {"id": 3}, {"directmap": {"/a": "/b"}}, 0, 1),
    "work.xml": hooks.record("work", {"pid": 12, "subid": 3, "name": "f1", "status": "running"}),
    "config.xml": hooks.record("config", {"a": "1"}),
    "resources.xml": xml_doc(("resource_list", [("item", ("resource", [("name", "maya"), ("cls", 5), ("used", 2),
                                                                       ("total", 10)]))])),
    "yes.xml": xml_doc(("string_list", [("item", "1")])),
}


def script(delay):
    replies = ["100@2 tag=1 content=assign.xml", "600@1 tag=1 content=work.xml", "111 tag=1 content=config.xml",
               "1020@0 tag=1 content=resources.xml", "117@0 tag=1 content=yes.xml", "default tag=1"]
    return "".join("reply %s delay=%d\n" % (r, delay) for r in replies) + "callback 1100 delay=%d\n" % delay


CALLS = [
    (lambda: _zt._init_assign(), None),
    (lambda: _zt.requestwork()["name"], "f1"),
    (lambda: _zt.reportwork({"name": "f1", "status": "complete"}), None),
    (lambda: _zt.reportjob("running"), None),
    (lambda: _zt.workerconfig("127.0.0.1"), {"a": "1"}),
    (lambda: _zt.supervisorconfig(), {"a": "1"}),
    (lambda: _zt.getresources(), {"license.maya": (2, 10)}),
    (lambda: _zt.updateresource("license.maya", 1, 10), True),
    (lambda: _zt.setusers("set", "bob", "", 1), True),
    (lambda: _zt.updatepassword("secret"), 1),
    (lambda: _zt.checkpassword(), True),
    (lambda: _zt.updateworkerresources("127.0.0.1", "host.gpu=4"), True),
    (lambda: _zt.deleteworkerproperties("127.0.0.1", ["color"]), True),
    (lambda: _zt.trigger("ev"), 1L),
    (lambda: _zt.admincommandstr("resync"), True),
    (lambda: _zt.waitfor("ev", 20), 1L),
]


class ThreadsTest(unittest.TestCase):
    def setUp(self):
        _zt._assignment(ASSIGNMENT)

    def start(self, delay):
        farm = Farm(CONFIG, script(delay), FILES)
        self.addCleanup(farm.stop)

    def test_every_method_lets_the_lock_go(self):
        self.start(250)
        check_each_lets_the_lock_go(self, CALLS)

    def test_threads_at_once(self):
        self.start(0)

        def local():
            for _ in range(100):
                _zt._assignment(ASSIGNMENT)
                _zt.rangesplit("1-20")
                _zt.configStrToDict("a = 1\n")
                _zt.encryptpassword("x")

        # The assignment stays the one every fetch hands out.
        def assignment_kept():
            if _zt.jobid() != 12 or _zt.convertpath("/a/x") != "/b/x":
                return "assignment"

        check_at_once(self, CALLS, threads=5, rounds=2, spacing=3, side=local, check=assignment_kept)


if __name__ == "__main__":
    unittest.main()
