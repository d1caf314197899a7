"""The module's methods end to end from Python against the scripted loopback
peer: jobinfo of 10,000 jobs beside json.loads of the same jobs, and the 22
job and work command methods per second.

Run by hand against a Release build that has the tests (the peer and the
test hooks come with them):

    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_PYTHON=ON ...
    cmake --build build -j6
    python2.7 bench/python_methods_bench.py build
"""

import json
import os
import sys
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
sys.path[:0] = [os.path.join(build, "python"), os.path.join(top, "tests", "python")]
os.environ.setdefault("ZT_SCRIPTED_PEER", os.path.join(build, "tests", "zt_scripted_peer"))

from zt_testing import ScriptedPeer, list_doc, private_folders, write_client_config, xml_doc  # noqa: E402

CONFIG = private_folders()

import _zt  # noqa: E402
import _zt_test as hooks  # noqa: E402

JOBS = 10000
JOB_COMMANDS = ["kill", "top", "bottom", "migrate", "remove", "interrupt", "block", "unblock", "retry", "requeue",
                "reset", "suspend", "resume", "retire", "shove", "preempt"]
WORK_COMMANDS = ["killwork", "retirework", "blockwork", "unblockwork", "retrywork", "requeuework"]


def realistic_job(i):
    """A job as a queue listing returns it (the shape of the C++ benchmarks' jobs)."""
    return {
        "id": 100000 + i, "pid": 100000 + i - 1 if i % 7 == 0 else -1, "pgrp": 100000 + i - i % 7,
        "priority": 500 + i % 100, "user": "artist", "domain": "studio",
        "name": "shot%d_comp_v%d" % (i % 300, i % 12), "cpus": 1 + i % 16, "cluster": "/farm/render",
        "status": "running" if i % 3 == 0 else "pending",
        "requirements": "host.os=linux and host.memory>=16000", "reservations": "host.processors=1,host.memory=4000",
        "hosts": "render001,render002,render003", "prototype": "cmdrange", "path": "/projects/show",
        "logpath": "/var/opt/logs/%d" % (100000 + i),
        "package": {"cmd": "nuke -x /projects/show/seq010/shot%d/comp.nk" % (i % 300), "frames": "1-40",
                    "threads": "8"},
        "timesubmit": 1366702800 + i, "timestart": 1366702900 + i,
        "agenda": [{"name": str(f), "status": "pending"} for f in range(1, 5)],
        "subjobs": [{"id": s, "host": "render00%d" % s, "status": "running"} for s in range(2)],
    }


def best_of(runs, f):
    best = None
    for _ in range(runs):
        started = time.time()
        f()
        spent = time.time() - started
        best = spent if best is None or spent < best else best
    return best


def main():
    print("building %d job records..." % JOBS)
    files = {
        "jobs.xml": list_doc("job_list", [hooks.record("job", realistic_job(i)) for i in range(JOBS)]),
        "result.xml": xml_doc(("result", [
            ("job_id_list", ("job_id_list", [("item", ("job_id", [("id", 12), ("sub_id", -1)]))])),
            ("work_id_list", ("work_id_list", [("item", ("work_id", [("id", 12), ("name", "a")]))]))])),
    }
    peer = ScriptedPeer("reply 100 tag=1 content=jobs.xml\nreply default tag=1 content=result.xml\n", files,
                        options=["--lifetime", "600"])
    try:
        write_client_config(CONFIG, ["supervisor_host = 127.0.0.1:%d" % peer.port])
        jobs = _zt.jobinfo()
        assert len(jobs) == JOBS, len(jobs)
        seconds = best_of(5, _zt.jobinfo)
        print("jobinfo, %d jobs end to end: %.1f ms (%.0f jobs/s)" % (JOBS, seconds * 1e3, JOBS / seconds))
        text = json.dumps(jobs)
        assert len(json.loads(text)) == JOBS
        seconds = best_of(5, lambda: json.loads(text))
        print("json.loads of the same %d jobs (%.1f MB of JSON): %.1f ms" % (JOBS, len(text) / 1e6, seconds * 1e3))

        methods = [getattr(_zt, name) for name in JOB_COMMANDS + WORK_COMMANDS]
        for method in methods:
            assert method(12), method
        rounds = 100

        def all_commands():
            for _ in range(rounds):
                for method in methods:
                    method(12)

        seconds = best_of(3, all_commands)
        calls = rounds * len(methods)
        print("the %d command methods: %d calls in %.2f s, %.0f calls/s" % (len(methods), calls, seconds,
                                                                           calls / seconds))
    finally:
        peer.stop()


if __name__ == "__main__":
    main()
