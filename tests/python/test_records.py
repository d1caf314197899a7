"""Work, sub-job, callback, log, history and host dicts."""

import datetime
import unittest

import _zt_test as hooks
from zt_testing import EPOCH, read_doc, time_value, xml_doc


# Every key each dict is written with; lists of records only when there are any.
WRITTEN_KEYS = {
    "work": ["name", "pid", "retry", "retrydelay", "count", "id", "subid", "status", "host", "data", "result",
             "lastupdate", "timestart", "timecomplete", "timecumulative", "resultpackage", "package"],
    "subjob": ["id", "pid", "retry", "count", "host", "status", "data", "allocations", "slots", "result",
               "lastupdate", "timestart", "timecomplete", "timecumulative", "resultpackage", "package"],
    "callback": ["id", "pid", "triggers", "code", "language", "user", "count", "maximum", "ready", "lastupdate"],
    "host": ["state", "description", "name", "cluster", "resources", "restrictions", "properties", "stats",
             "jobtypes", "reason", "locks", "groups", "lastupdate", "address", "macaddress", "flags", "flagsstring"],
}


class OneWayKeysTest(unittest.TestCase):
    def test_keys_written(self):
        for kind in ["work", "subjob", "callback"]:
            self.assertEqual(sorted(hooks.roundtrip(kind, {})), sorted(WRITTEN_KEYS[kind]), kind)
        self.assertEqual(sorted(hooks.todict("host", xml_doc(("host", [])))), sorted(WRITTEN_KEYS["host"]))

    def test_keys_only_written_are_not_read(self):
        for kind, key, value in [("work", "retrydelay", 5), ("subjob", "slots", 9), ("subjob", "pid", 9),
                                 ("subjob", "host", "h")]:
            self.assertEqual(hooks.roundtrip(kind, {key: value}), hooks.roundtrip(kind, {}), (kind, key))


class WorkTest(unittest.TestCase):
    def test_default(self):
        work = hooks.todict("work", xml_doc(("work", [])))
        self.assertEqual((work["lastupdate"], work["package"], work["resultpackage"], work["subid"], work["id"]),
                         (EPOCH, None, None, -1, -1))
        self.assertEqual((work["name"], work["status"]), ("", "none"))

    def test_round_trip(self):
        given = {"pid": 4, "id": 5, "subid": 2, "count": 3, "retry": 1, "host": "h1", "name": "f1",
                 "status": "complete", "address": 0x7F000001, "data": "lost", "package": {"a": "1"},
                 "result": "lost", "resultpackage": ["x"], "timestart": 1300000000, "timecomplete": 1300000060,
                 "timecumulative": EPOCH + 60, "lastupdate": 2 ** 31 + 7}
        work = hooks.roundtrip("work", given)
        for key in ["pid", "id", "subid", "count", "retry", "host", "name", "status", "timestart", "timecomplete",
                    "timecumulative", "lastupdate"]:
            self.assertEqual(work[key], given[key], key)
        self.assertEqual((work["package"], work["data"]), ({"a": "1"}, "(=(a=1))"))
        self.assertEqual((work["resultpackage"], work["result"]), (["x"], "(=(=x))"))
        self.assertEqual(work["retrydelay"], 0)
        self.assertEqual(read_doc(hooks.record("work", given))["address"]["value"], str(0x7F000001))

    def test_name_of_any_kind(self):
        for name, text in [(7, "7"), (None, ""), (1.5, ""), (2 ** 40, "1099511627776")]:
            self.assertEqual(hooks.roundtrip("work", {"name": name})["name"], text)

    def test_not_a_dict(self):
        self.assertIsNone(hooks.roundtrip("work", "f1"))


class SubjobTest(unittest.TestCase):
    def test_round_trip(self):
        given = {"id": 3, "retry": 1, "count": 2, "status": "running", "data": "d", "allocations": "host.processors=4",
                 "result": "r", "timestart": 1300000000, "timecomplete": 1300000001,
                 "timecumulative": EPOCH + 1, "lastupdate": 1300000002}
        subjob = hooks.roundtrip("subjob", given)
        for key, value in given.items():
            self.assertEqual(subjob[key], value, key)
        self.assertEqual((subjob["pid"], subjob["host"], subjob["slots"]), (-1, "", 4))
        # Texts that are no package text read as no package.
        self.assertEqual((subjob["package"], subjob["resultpackage"]), (None, None))

    def test_packages_win(self):
        subjob = hooks.roundtrip("subjob", {"data": "x", "package": {"a": "1"}, "result": "y",
                                            "resultpackage": {"b": "2"}})
        self.assertEqual((subjob["package"], subjob["resultpackage"]), ({"a": "1"}, {"b": "2"}))

    def test_pid_and_host_have_no_input_key(self):
        subjob = hooks.roundtrip("subjob", {"pid": 9, "host": "h"})
        self.assertEqual((subjob["pid"], subjob["host"]), (-1, ""))


class CallbackTest(unittest.TestCase):
    def test_languages(self):
        for name, code, back in [("python", 2, "python"), ("perl", 1, "perl"), ("cobol", 5, "unknown"),
                                 ("", 5, "unknown")]:
            record = read_doc(hooks.record("callback", {"language": name}))
            self.assertEqual(int(record["language"]), code, name)
            self.assertEqual(hooks.roundtrip("callback", {"language": name})["language"], back)
        self.assertEqual(hooks.todict("callback", xml_doc(("callback", [("language", 77)])))["language"], "unknown")

    def test_round_trip(self):
        given = {"id": 1, "pid": 2, "triggers": "done-job-self", "code": "print 1", "language": "python",
                 "user": "u", "count": 3, "maximum": 4, "ready": "1", "lastupdate": 1300000000}
        self.assertEqual(hooks.roundtrip("callback", given), given)
        default = hooks.roundtrip("callback", {})
        self.assertEqual((default["maximum"], default["ready"], default["language"]), (-1, "0", "unknown"))


class LogAndHistoryTest(unittest.TestCase):
    def test_log(self):
        doc = xml_doc(("log", [("job_id", 12), ("sub_id", 3), ("data", "line 1\nline 2\n"), ("host", "h")]))
        self.assertEqual(hooks.todict("log", doc), {"jobid": 12, "subid": 3, "data": "line 1\nline 2\n"})

    def test_history(self):
        doc = xml_doc(("history", [("job_id", 12), ("sub_id", 1), ("comment", "started"), ("work_id", "12:f1")]))
        self.assertEqual(hooks.todict("history", doc), {"jobid": 12, "subid": 1, "workid": "12:f1",
                                                        "comment": "started", "stamp": "None", "timestamp": EPOCH})
        when = 1362474423
        doc = xml_doc(("history", [("stamp", time_value(when))]))
        history = hooks.todict("history", doc)
        local = datetime.datetime.fromtimestamp(when)
        self.assertEqual(history["stamp"], "%s %d, %d %d:%02d:%02d" % (
            local.strftime("%b"), local.day, local.year, local.hour, local.minute, local.second))
        self.assertEqual(history["timestamp"], when)


HOST_TEXTS = ["description", "name", "cluster", "resources", "restrictions", "properties", "stats", "reason",
              "locks", "groups"]


class HostTest(unittest.TestCase):
    def host_doc(self, extra=()):
        fields = [(k, k + "-text") for k in HOST_TEXTS if k not in ("description",)]
        fields += [("description", "desc"), ("job_types", "cmdline,maya"), ("flags", 3),
                   ("state", ("state", [("value", 257)])), ("address", ("address", [("value", 0x0A000102)])),
                   ("last_update", time_value(1300000000))]
        return xml_doc(("host", fields + list(extra)))

    def test_keys(self):
        host = hooks.todict("host", self.host_doc())
        for key in HOST_TEXTS:
            if key != "description":
                self.assertEqual(host[key], key + "-text", key)
        self.assertEqual((host["description"], host["jobtypes"], host["state"]), ("desc", "cmdline,maya", "down"))
        self.assertEqual((host["address"], host["macaddress"]), ("10.0.1.2", "00:00:00:00:00:00"))
        self.assertEqual((host["flags"], host["flagsstring"], host["lastupdate"]), (3, "dynamic,dedicated",
                                                                                      1300000000))
        self.assertNotIn("subjobs", host)

    def test_states_mac_and_sub_jobs(self):
        for code, name in [(0, "none"), (1, "active"), (2, "panic"), (257, "down"), (9, "none")]:
            host = hooks.todict("host", xml_doc(("host", [("state", ("state", [("value", code)]))])))
            self.assertEqual(host["state"], name)
        subjobs = ("subjob_list", [("item", ("subjob", [("id", 0), ("host", "h1")])),
                                   ("item", ("subjob", [("id", 1)]))])
        host = hooks.todict("host", self.host_doc([("subjobs", subjobs),
                                                   ("mac_address", ("macaddress", [("value", "0A:0B:0C:0D:0E:0F")]))]))
        self.assertEqual([(s["id"], s["host"]) for s in host["subjobs"]], [(0, "h1"), (1, "")])
        self.assertEqual(host["macaddress"], "0A:0B:0C:0D:0E:0F")
        self.assertEqual(host["flagsstring"], "dynamic,dedicated")
        self.assertEqual(hooks.todict("host", xml_doc(("host", [])))["flagsstring"], "0")


if __name__ == "__main__":
    unittest.main()
