"""A short session of the Python module with the configured supervisor:
submit a job, list it and kill it; then split frame ranges and convert a path
through a path map, which need no supervisor. scripts/setup.sh runs it with
python2.7 against the scripted loopback peer and a scratch zt.conf that names
that peer."""

import sys

import _zt


def describe(job):
    return "%d %s (user %s, priority %d, cpus %d) %s" % (
        job["id"], job["name"], job["user"], job["priority"], job["cpus"], job["status"])


def main():
    accepted = _zt.submit({"name": "comp", "priority": 50, "cpus": 4})
    if not accepted:
        sys.exit("submit failed: %s" % _zt.error())
    job_id = accepted[0]["id"]
    print "submitted job %d" % job_id

    jobs = _zt.jobinfo({"id": str(job_id)})
    print "jobinfo: %d job%s: %s" % (len(jobs), "" if len(jobs) == 1 else "s", ", ".join(describe(j) for j in jobs))

    killed = _zt.kill(job_id)
    if not killed:
        sys.exit("kill failed: %s" % _zt.error())
    print "kill: %s (%d job%s killed)" % (" ".join(killed), len(killed), "" if len(killed) == 1 else "s")

    print "rangesplit 1-3 7: %s" % " ".join(_zt.rangesplit("1-3", "7"))
    print "rangesplit shot[08-10]: %s" % " ".join(_zt.rangesplit("shot[08-10]"))

    path_map = {"directmap": {"X:/proj": "/mnt/proj"}}
    print "convertpath: %s" % _zt.convertpath("X:/proj/shot1/comp.exr", path_map)


if __name__ == "__main__":
    main()
