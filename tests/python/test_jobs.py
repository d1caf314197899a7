"""Job dicts: defaults, the keys read and written, round trips through the
job record's binary form, and the limits on what a dict may ask for."""

import unittest

import _zt_test as hooks
from zt_testing import EPOCH, read_doc, xml_doc

TALLY_KEYS = ["complete", "failed", "killed", "blocked", "waiting", "suspended", "pending", "running",
              "unknown", "badlogin"]
LIST_KEYS = ["agenda", "p_agenda", "callbacks", "subjobs", "children"]

# Every key that goes in and comes out as it went, with a value unlike the default.
PLAIN_KEYS = {
    "id": 5, "pid": 6, "pgrp": 7, "priority": 8, "p_agenda_priority": 9, "p_agenda_cpus": 10,
    "localorder": 11, "globalorder": 12, "status": "running", "subjobstatus": "pending",
    "agendastatus": "complete", "user": "u", "domain": "d", "queue": "q", "name": "n", "cluster": "/c",
    "cpus": 4, "todo": 13, "prototype": "cmdline", "kind": "k", "path": "/p", "account": "a", "notes": "no",
    "label": "l", "groups": "g1,g2", "omitgroups": "og", "hosts": "h1", "omithosts": "oh", "hostorder": "+host.memory",
    "requirements": "host.os=linux", "reservations": "host.processors=2", "restrictions": "r",
    "dependency": "dep", "mailaddress": "m@x", "serverid": 3, "timeout": 60, "agenda_timeout": 61,
    "retrysubjob": 2, "retrywork": 3, "retrywork_delay": 4, "prod_show": "sh", "prod_shot": "st",
    "prod_seq": "sq", "prod_client": "cl", "prod_dept": "dp", "prod_custom1": "c1", "prod_custom2": "c2",
    "prod_custom3": "c3", "prod_custom4": "c4", "prod_custom5": "c5",
    "timesubmit": 1300000000, "timestart": 1300000100, "timecomplete": 1300000200,
    # Past 2038: the 64-bit sum does not wrap.
    "lastupdate": 2 ** 31 + 1000,
    "env": {"A": "1", "PATH": "/bin"}, "cwd": "/work",
}


# Every key of a job dict without lists: the plain keys and those that read
# differently from how they are written.
JOB_KEYS = set(PLAIN_KEYS) | set(["data", "flags", "flagsstring", "cpustally", "todotally", "package", "reason",
                                  "pathmap", "drivemap"])


def chain(generations):
    """A job dict with that many generations of children below it."""
    top = {"name": "0"}
    job = top
    for i in range(generations):
        child = {"name": str(i + 1)}
        job["children"] = [child]
        job = child
    return top


def generations(job):
    n = 0
    while "children" in job:
        job = job["children"][0]
        n += 1
    return n


class DefaultJobTest(unittest.TestCase):
    def test_empty_dict(self):
        job = hooks.roundtrip("job", {})
        for key in LIST_KEYS:
            self.assertNotIn(key, job)
        self.assertEqual(job["pathmap"], {})
        self.assertIsNone(job["package"])
        for key in ["timesubmit", "timestart", "timecomplete", "lastupdate"]:
            self.assertEqual(job[key], EPOCH)
        self.assertEqual((job["id"], job["cpus"], job["status"], job["flagsstring"]), (1, 1, "none", "0"))
        self.assertEqual(job["cpustally"], dict((k, 0) for k in TALLY_KEYS))
        self.assertEqual((job["env"], job["cwd"], job["drivemap"]), ({}, "", {}))

    def test_not_a_dict(self):
        for value in [None, "job", [{}], 5]:
            self.assertIsNone(hooks.roundtrip("job", value))


class JobKeysTest(unittest.TestCase):
    def test_round_trip_of_every_key(self):
        given = dict(PLAIN_KEYS)
        given.update({
            "flags": 1, "flagsstring": "grid,mail", "data": "lost", "package": {"frames": "1-10", "opts": ["a", "b"]},
            "cpustally": {"running": 3}, "todotally": {"complete": 2, "failed": 1, "warning": 9},
            "agenda": [{"name": "f1", "status": "pending"}, 5, {"name": "f2"}],
            "p_agenda": [{"name": "p1"}],
            "callbacks": [{"triggers": "done-job-self", "language": "python", "code": "print 1"}],
            "subjobs": [{"id": 0, "status": "running"}],
            "children": [{"name": "child", "priority": 2}],
        })
        job = hooks.roundtrip("job", given)
        for key, value in PLAIN_KEYS.items():
            self.assertEqual(job[key], value, key)
        # Later keys win.
        self.assertEqual((job["flags"], job["flagsstring"]), (1028, "grid,mail"))
        self.assertEqual(job["package"], {"frames": "1-10", "opts": ["a", "b"]})
        self.assertEqual(job["data"], "(=(frames=1-10)(opts=(=a)(=b)))")
        # Tallies: only the counters given, "warning" has no key.
        self.assertEqual(job["cpustally"], dict((k, 3 if k == "running" else 0) for k in TALLY_KEYS))
        self.assertEqual(job["todotally"]["complete"], 2)
        self.assertEqual(job["todotally"]["failed"], 1)
        self.assertNotIn("warning", job["todotally"])
        self.assertEqual([w["name"] for w in job["agenda"]], ["f1", "f2"])
        self.assertEqual(job["agenda"][0]["status"], "pending")
        self.assertEqual([w["name"] for w in job["p_agenda"]], ["p1"])
        self.assertEqual(job["callbacks"][0]["language"], "python")
        self.assertEqual(job["subjobs"][0]["status"], "running")
        self.assertEqual((job["children"][0]["name"], job["children"][0]["priority"]), ("child", 2))

    def test_values_of_the_wrong_kind(self):
        cases = [
            ({"user": 5}, "user", ""), ({"priority": "12x"}, "priority", 12), ({"priority": 1.5}, "priority", 0),
            ({"priority": 2 ** 32 + 3}, "priority", 3), ({"status": 5}, "status", "none"),
            ({"status": "bogus"}, "status", "none"), ({"name": u"abc"}, "name", "abc"),
            # Unicode that does not encode leaves the field alone and no error behind.
            ({"name": u"caf\xe9"}, "name", ""), ({"cpus": 0}, "cpus", 1), ({"cpus": -4}, "cpus", 1),
            ({"flagsstring": "7"}, "flags", 7), ({"flagsstring": "nonsense"}, "flags", 0),
            ({"timesubmit": 0}, "timesubmit", 0), ({"timesubmit": "1300000000"}, "timesubmit", 1300000000),
            ({"timesubmit": None}, "timesubmit", 0), ({"env": [("A", "1")]}, "env", {}),
            ({"env": {"A": 1, 2: "b", "C": "3"}}, "env", {"C": "3"}), ({"cwd": 5}, "cwd", ""),
            ({"cpustally": 5}, "cpustally", dict((k, 0) for k in TALLY_KEYS)),
        ]
        for given, key, value in cases:
            self.assertEqual(hooks.roundtrip("job", given)[key], value, given)

    def test_list_keys_skip_what_is_not_a_dict(self):
        for value in ["ab", [5, None, "x"], 7, {}]:
            job = hooks.roundtrip("job", {"agenda": value, "children": value, "subjobs": value})
            for key in ["agenda", "children", "subjobs"]:
                self.assertNotIn(key, job, (key, value))

    def test_env_follows_the_dict_key_order(self):
        given = {"env": dict(("V%d" % i, str(i)) for i in range(20))}
        record = read_doc(hooks.record("job", given))
        keys = record["env"]["keys"]["items"]
        self.assertEqual(keys, given["env"].keys())


class OneWayKeysTest(unittest.TestCase):
    def test_keys_written(self):
        self.assertEqual(set(hooks.roundtrip("job", {})), JOB_KEYS)
        job = hooks.roundtrip("job", dict((key, [{}]) for key in LIST_KEYS))
        self.assertEqual(set(job), JOB_KEYS | set(LIST_KEYS))

    def test_keys_only_written_are_not_read(self):
        for key, value in [("reason", "stalled"), ("pathmap", {"directmap": {"/a": "/b"}}),
                           ("drivemap", {"X": "U@//srv/share"})]:
            self.assertEqual(hooks.roundtrip("job", {key: value}), hooks.roundtrip("job", {}), key)


def mounted_job(mounts):
    hash_fields = []
    for drive, value in mounts:
        hash_fields += [("key", drive), ("element", value)]
    return xml_doc(("job", [("env", ("env", [("mounts", ("string_hash", hash_fields))]))]))


class DriveMapTest(unittest.TestCase):
    def test_no_password_is_handed_out(self):
        job = hooks.todict("job", mounted_job([("X:", "U:s3cret@//srv/share"), ("Y:", "//srv/plain"),
                                               ("Z:", "V@//srv/v")]))
        self.assertEqual(job["drivemap"], {"X": "U@//srv/share", "Y": "//srv/plain", "Z": "V@//srv/v"})
        self.assertNotIn("s3cret", repr(job))


class NestingTest(unittest.TestCase):
    def test_children_up_to_the_record_limit(self):
        job = hooks.roundtrip("job", chain(99))
        self.assertEqual(generations(job), 99)

    def test_deeper_children_are_refused(self):
        with self.assertRaises(RuntimeError) as caught:
            hooks.roundtrip("job", chain(100))
        self.assertIn("children nested deeper than 99 generations", str(caught.exception))

    def test_a_job_that_holds_itself(self):
        job = {"name": "loop"}
        job["children"] = [job]
        self.assertRaises(RuntimeError, hooks.roundtrip, "job", job)
        job = {"name": "loop"}
        job["package"] = job
        self.assertRaises(RuntimeError, hooks.roundtrip, "job", job)


if __name__ == "__main__":
    unittest.main()
