"""Several Python threads calling the network methods at once against the
scripted loopback supervisor: each method lets the interpreter lock go while
it waits for the peer, and the answers do not cross between threads."""

import os
import unittest

import _zt_test as hooks
from zt_testing import Supervisor, check_at_once, check_each_lets_the_lock_go, list_doc, private_folders, xml_doc

CONFIG = private_folders()
os.environ["HOME"] = CONFIG

import _zt  # noqa: E402  (after the folders are private)

FILES = {
    "jobs.xml": list_doc("job_list", [hooks.record("job", {"id": 100, "name": "comp"})]),
    "hosts.xml": xml_doc(("host_list", [("item", ("host", [("name", "render01")]))])),
    "logs.xml": xml_doc(("log_list", [("item", ("log", [("job_id", 12), ("sub_id", -1), ("data", "out")]))])),
    "history.xml": xml_doc(("history_list", [("item", ("history", [("job_id", 12), ("comment", "c")]))])),
    "result.xml": xml_doc(("result", [
        ("job_id_list", ("job_id_list", [("item", ("job_id", [("id", 12), ("sub_id", -1)]))])),
        ("work_id_list", ("work_id_list", [("item", ("work_id", [("id", 12), ("name", "a")]))])),
        ("hostname_list", ("host_name_list", [("item", ("host_name", [("host", "render01")]))]))])),
}
LISTS = [(100, "jobs"), (1002, "jobs"), (101, "hosts"), (1003, "hosts"), (103, "history"), (110, "logs"),
         (104, "logs"), (105, "logs"), (200, "jobs")]


def script(delay):
    lines = ["reply %d tag=1 content=%s.xml delay=%d" % (tag, name, delay) for tag, name in LISTS]
    lines.append("reply default tag=1 content=result.xml delay=%d" % delay)
    return "".join(line + "\n" for line in lines)


JOB_COMMANDS = ["kill", "top", "bottom", "migrate", "remove", "interrupt", "block", "unblock", "retry", "requeue",
                "reset", "suspend", "resume", "retire", "shove", "preempt"]
WORK_COMMANDS = ["killwork", "retirework", "blockwork", "unblockwork", "retrywork", "requeuework"]

# (call, what it answers when the peer follows the script).
CALLS = [(lambda name=name: getattr(_zt, name)(12), ["12"]) for name in JOB_COMMANDS] + \
        [(lambda name=name: getattr(_zt, name)(12), ["12:a"]) for name in WORK_COMMANDS] + [
    (lambda: _zt.command({"action": 207, "jobids": ["12"]}),
     {"jobids": ["12"], "workids": ["12:a"], "hostnames": ["render01"]}),
    (lambda: _zt.workerlock({"name": "render01"}, 1), ["render01"]),
    (lambda: _zt.modify({"priority": 5}, 12), ["12"]),
    (lambda: [j["name"] for j in _zt.jobinfo()], ["comp"]),
    (lambda: [j["name"] for j in _zt.joborder()], ["comp"]),
    (lambda: [h["name"] for h in _zt.hostinfo()], ["render01"]),
    (lambda: [h["name"] for h in _zt.hostorder()], ["render01"]),
    (lambda: [h["comment"] for h in _zt.hist(12)], ["c"]),
    (lambda: [g["data"] for g in _zt.stats(12)], ["out"]),
    # With its own "len" the log goes in one request, whatever other threads ask.
    (lambda: [g["data"] for g in _zt.stdout({"len": 100}, 12)], ["out"]),
    (lambda: [g["data"] for g in _zt.stderr({"len": 100}, 12)], ["out"]),
    (lambda: [j["name"] for j in _zt.submit({"name": "x"})], ["comp"]),
]


class ThreadsTest(unittest.TestCase):
    def setUp(self):
        _zt.setlogpath("USE_SUPERVISOR")

    def tearDown(self):
        _zt.setlogpath("")
        _zt.settimeout(0)

    def start(self, delay):
        self.supervisor = Supervisor(CONFIG, script(delay), FILES)
        self.addCleanup(self.supervisor.stop)

    def test_every_method_lets_the_lock_go(self):
        self.start(250)
        check_each_lets_the_lock_go(self, CALLS)

    def test_threads_at_once(self):
        self.start(0)

        def settings():
            for k in range(200):
                _zt.settimeout(5000 + k)
                _zt.gettimeout()
                _zt.error()
                _zt.setlogpath("USE_SUPERVISOR")

        check_at_once(self, CALLS, threads=6, rounds=3, spacing=5, side=settings)


if __name__ == "__main__":
    unittest.main()
