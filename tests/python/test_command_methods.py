"""The job and work command methods, command and modify, against the
scripted loopback supervisor: what went out and what Python got back."""

import unittest

import _zt_test as hooks
from zt_testing import Supervisor, items, private_folders, refused_port, write_client_config, xml_doc

CONFIG = private_folders()

import _zt  # noqa: E402  (after the folders are private)

JOB_COMMANDS = [
    ("kill", 207), ("top", 290), ("bottom", 291), ("migrate", 224), ("remove", 201), ("interrupt", 208),
    ("block", 210), ("unblock", 215), ("retry", 220), ("requeue", 219), ("reset", 231), ("suspend", 216),
    ("resume", 217), ("retire", 227), ("shove", 225), ("preempt", 209),
]
WORK_COMMANDS = [
    ("killwork", 605), ("retirework", 615), ("blockwork", 608), ("unblockwork", 610), ("retrywork", 604),
    ("requeuework", 613),
]
# Every code the command method takes: its API constant name where it has one,
# and the tag it goes under.
TAKEN = [
    (201, "ZT_COMMAND_REMOVE_JOB", 201), (207, "ZT_COMMAND_KILL_JOB", 207), (208, None, 208),
    (209, "ZT_COMMAND_PREEMPT_JOB", 209), (210, "ZT_COMMAND_BLOCK_JOB", 210), (211, "ZT_COMMAND_MODIFY_JOB", 211),
    (215, "ZT_COMMAND_UNBLOCK_JOB", 215), (216, "ZT_COMMAND_SUSPEND_JOB", 216), (217, "ZT_COMMAND_RESUME_JOB", 217),
    (219, "ZT_COMMAND_REQUEUE_JOB", 219), (220, "ZT_COMMAND_RETRY_JOB", 220), (221, "ZT_COMMAND_RESUBMIT_JOB", 221),
    (223, "ZT_COMMAND_BUMP_JOB", 223), (224, "ZT_COMMAND_MIGRATE_JOB", 224), (225, "ZT_COMMAND_SHOVE_JOB", 225),
    (226, "ZT_COMMAND_FAIL_JOB", 226), (227, "ZT_COMMAND_RETIRE_JOB", 227), (231, "ZT_COMMAND_RESET_JOB", 231),
    (290, None, 223), (291, None, 223), (604, "ZT_COMMAND_RETRY_WORK", 604), (605, "ZT_COMMAND_KILL_WORK", 605),
    (606, "ZT_COMMAND_INTERRUPT_WORK", 606), (607, "ZT_COMMAND_PREEMPT_WORK", 607),
    (608, "ZT_COMMAND_BLOCK_WORK", 608), (609, "ZT_COMMAND_MODIFY_WORK", 609),
    (610, "ZT_COMMAND_UNBLOCK_WORK", 610), (611, "ZT_COMMAND_SUSPEND_WORK", 611),
    (612, "ZT_COMMAND_RESUME_WORK", 612), (613, "ZT_COMMAND_REQUEUE_WORK", 613),
    (614, "ZT_COMMAND_COMPLETE_WORK", 614), (615, "ZT_COMMAND_RETIRE_WORK", 615), (802, None, 802),
]
# Next to taken ones, and refused.
REFUSED = [0, 200, 202, 206, 212, 214, 218, 222, 228, 230, 232, 289, 292, 603, 616, 801, 803]
# Moves in the queue travel as a bump command with a direction.
BUMPS = {290: 1, 291: 2}


def job_id(id_, sub=-1):
    return ("job_id", [("id", id_), ("sub_id", sub)])


def work_id(id_, name):
    return ("work_id", [("id", id_), ("name", name), ("work_id", -1)])


def host_name(h):
    host, _, port = h.partition(":")
    return ("host_name", [("host", host), ("port", int(port or 0))])


def result_doc(jobs=(), works=(), hosts=()):
    return xml_doc(("result", [
        ("job_id_list", ("job_id_list", [("item", job_id(*j)) for j in jobs])),
        ("work_id_list", ("work_id_list", [("item", work_id(*w)) for w in works])),
        ("hostname_list", ("host_name_list", [("item", host_name(h)) for h in hosts])),
    ]))


RESULT = {"result.xml": result_doc(jobs=[(12,), (13, 2)], works=[(12, "render")])}


def job_ids(record):
    return [(int(i["id"]), int(i["sub_id"])) for i in items(record["job_id_list"])]


def work_ids(record):
    return [(int(i["id"]), i["name"]) for i in items(record["work_id_list"])]


class PeerTest(unittest.TestCase):
    def start(self, script, files=None):
        self.supervisor = Supervisor(CONFIG, script, files)
        self.addCleanup(self.supervisor.stop)
        return self.supervisor

    def only_request(self):
        requests = self.supervisor.requests()
        self.assertEqual(len(requests), 1, requests)
        return requests[0]


class CommandMethodsTest(PeerTest):
    def test_every_method_against_its_code(self):
        self.start("reply default tag=1 content=result.xml\n", RESULT)
        for name, code in JOB_COMMANDS + WORK_COMMANDS:
            got = getattr(_zt, name)(12)
            sent = self.supervisor.requests()[-1]
            tag, content_type, content = sent
            if code in BUMPS:
                self.assertEqual((tag, content_type, content["_type"]), (223, 69, "bump_command"), name)
                self.assertEqual(int(content["direction"]), BUMPS[code], name)
            else:
                self.assertEqual((tag, content_type, content["_type"]), (code, 30, "command"), name)
            self.assertEqual(int(content["action"]), code, name)
            self.assertEqual(int(content["restrictions"]), 0, name)
            self.assertEqual(job_ids(content), [(12, -1)], name)
            self.assertEqual(work_ids(content), [(12, "")], name)
            if name.endswith("work"):
                self.assertEqual(got, ["12:render"], name)
            else:
                self.assertEqual(got, ["12", "13.2"], name)
        self.assertEqual(len(self.supervisor.requests()), 22)

    def test_ids_filters_and_command_dicts(self):
        self.start("reply default tag=1 content=result.xml\n", RESULT)
        _zt.suspend({"user": "x"}, "13.1-2", 7, "8:render")
        _, _, content = self.supervisor.requests()[-1]
        self.assertEqual(job_ids(content), [(13, 1), (13, 2), (7, -1)])
        self.assertEqual(work_ids(content), [(7, ""), (8, "render")])
        filters = items(content["filter_list"])
        self.assertEqual([(f["name"], [v["name"] for v in items(f["fields"])]) for f in filters], [("user", ["x"])])
        # The method's code wins over the dict's action.
        _zt.top({"action": 201, "jobids": ["5"]})
        tag, _, content = self.supervisor.requests()[-1]
        self.assertEqual((tag, int(content["action"]), int(content["direction"])), (223, 290, 1))
        self.assertEqual(job_ids(content), [(5, -1)])

    def test_argument_errors_send_nothing(self):
        self.start("reply default tag=1 content=result.xml\n", RESULT)
        cases = [
            (_zt.killwork, ({"user": "x"},), "workids() and jobids() are both empty"),
            (_zt.kill, (), "workids() and jobids() are both empty"),
            (_zt.kill, ("5^2",), "workids() and jobids() are both empty"),
            (_zt.retry, (1, 2, 3.5), "incorrect parameter at pos[2]"),
            (_zt.retry, ({"user": "x"}, None), "incorrect parameter at pos[1]"),
        ]
        for method, args, text in cases:
            with self.assertRaises(RuntimeError) as caught:
                method(*args)
            self.assertEqual(str(caught.exception), text)
        self.assertEqual(self.supervisor.requests(), [])

    def test_failures_give_empty_lists(self):
        self.start("reply default tag=4\n")
        self.assertEqual(_zt.kill(12), [])
        self.assertEqual(_zt.killwork(12), [])
        self.supervisor.stop()
        write_client_config(CONFIG, ["supervisor_host = 127.0.0.1:%d" % refused_port()])
        self.assertEqual(_zt.kill(12), [])

    def test_old_peers_answer_with_id_lists(self):
        ids = xml_doc(("job_id_list", [("item", job_id(4)), ("item", job_id(5, 1))]))
        works = xml_doc(("work_id_list", [("item", work_id(4, "a"))]))
        self.start("reply 207 tag=1 content=ids.xml version=520\nreply 605 tag=1 content=works.xml version=520\n",
                   {"ids.xml": ids, "works.xml": works})
        self.assertEqual(_zt.kill(4), ["4", "5.1"])
        self.assertEqual(_zt.killwork(4), ["4:a"])


class CommandTest(PeerTest):
    def test_the_dict_names_the_code(self):
        self.start("reply default tag=1 content=result.xml\n",
                   {"result.xml": result_doc(jobs=[(12,)], hosts=["render01"])})
        got = _zt.command({"action": 207, "jobids": ["12"]})
        self.assertEqual(got, {"jobids": ["12"], "hostnames": ["render01"]})
        tag, _, content = self.only_request()
        self.assertEqual((tag, int(content["action"])), (207, 207))
        self.assertEqual(job_ids(content), [(12, -1)])

    def test_every_code_by_its_number_or_name(self):
        self.start("reply default tag=1 content=result.xml\n", {"result.xml": result_doc(jobs=[(12,)])})
        for code, name, tag in TAKEN:
            action = _zt.CONST(name) if name else code
            self.assertEqual(_zt.command({"action": action, "jobids": ["12"]}), {"jobids": ["12"]}, code)
            sent_tag, _, content = self.supervisor.requests()[-1]
            self.assertEqual((sent_tag, int(content["action"])), (tag, code), code)
        self.assertEqual(len(self.supervisor.requests()), len(TAKEN))
        for code in REFUSED:
            self.assertIsNone(_zt.command({"action": code, "jobids": ["12"]}), code)
        self.assertEqual(len(self.supervisor.requests()), len(TAKEN))

    def test_ids_that_name_no_given_job_send_nothing(self):
        self.start("reply default tag=1 content=result.xml\n", RESULT)
        cases = [
            (_zt.command, {"action": 207, "jobids": [2 ** 40]}, "jobids item %r is not a job id" % (2 ** 40,)),
            (_zt.command, {"action": 207, "jobids": ["12", "abc"]}, "jobids item 'abc' is not a job id"),
            (_zt.command, {"action": 605, "workids": [None]}, "workids item None is not a work id"),
            (_zt.kill, {"jobids": ["5.99999999999"]}, "jobids item '5.99999999999' is not a job id"),
            (_zt.killwork, {"workids": ":render"}, "workids item ':render' is not a work id"),
            (_zt.modify, {"priority": 5, "jobids": [""]}, "jobids item '' is not a job id"),
        ]
        for method, value, text in cases:
            with self.assertRaises(RuntimeError) as caught:
                method(value)
            self.assertEqual(str(caught.exception), text)
        self.assertEqual(self.supervisor.requests(), [])

    def test_refusals_give_none(self):
        self.start("reply default tag=1\n")
        self.assertIsNone(_zt.command({"action": 205, "jobids": ["12"]}))
        self.assertIsNone(_zt.command("kill"))
        self.assertIsNone(_zt.command())
        self.assertEqual(self.supervisor.requests(), [])
        # A reply without its result.
        self.assertIsNone(_zt.command({"action": 207, "jobids": ["12"]}))
        self.assertEqual(self.supervisor.tags(), [207])


class ModifyTest(PeerTest):
    def test_fields_and_ids(self):
        self.start("reply 211 tag=1 content=result.xml\n", {"result.xml": result_doc(jobs=[(12,), (13, 2)])})
        self.assertEqual(_zt.modify({"priority": 5}, 12, "13.2", 14L), ["12", "13.2"])
        tag, content_type, content = self.only_request()
        self.assertEqual((tag, content_type, content["_type"]), (211, 48, "modify_command"))
        self.assertEqual(job_ids(content), [(12, -1), (13, 2), (14, -1)])
        self.assertEqual(int(content["restrictions"]), 0)
        self.assertEqual([f["name"] for f in items(content["fields"])], ["priority"])
        self.assertEqual(int(content["job"]["priority"]), 5)

    def test_unusable_arguments_send_nothing(self):
        self.start("reply 211 tag=1 content=result.xml\n", RESULT)
        self.assertIsNone(_zt.modify())
        self.assertIsNone(_zt.modify("priority", 12))
        self.assertIsNone(_zt.modify({}, 12))
        self.assertEqual(_zt.modify({"priority": 5}, 3.5), "invalid reference")
        self.assertEqual(_zt.modify({"priority": 5}, 12, None), "invalid reference")
        # Past 32 bits no job has that id; it must not wrap round to job 12.
        self.assertEqual(_zt.modify({"priority": 5}, 2 ** 32 + 12), "invalid reference")
        # A text id that the lax reading would turn into another job.
        for args, text in [(("5.99999999999",), "id at pos[1] '5.99999999999' is not a job id"),
                           ((12, "x"), "id at pos[2] 'x' is not a job id"),
                           (("",), "id at pos[1] '' is not a job id"),
                           (("99999999999",), "id at pos[1] '99999999999' is not a job id")]:
            with self.assertRaises(RuntimeError) as caught:
                _zt.modify({"priority": 5}, *args)
            self.assertEqual(str(caught.exception), text)
        # Forgotten ids would send an empty selection.
        with self.assertRaises(RuntimeError) as caught:
            _zt.modify({"priority": 5})
        self.assertEqual(str(caught.exception), "workids() and jobids() are both empty")
        self.assertEqual(self.supervisor.requests(), [])

    def test_ids_from_the_dict_and_failures(self):
        self.start("reply 211 tag=4\n")
        self.assertEqual(_zt.modify({"priority": 5, "jobids": ["9"]}), [])
        _, _, content = self.only_request()
        self.assertEqual(job_ids(content), [(9, -1)])


class WorkerLockTest(PeerTest):
    def test_filters_and_value(self):
        self.start("reply 1026 tag=1 content=result.xml\n",
                   {"result.xml": result_doc(hosts=["render01", "render02:50011"])})
        self.assertEqual(_zt.workerlock({"name": ["render01", None]}, 1), ["render01", "render02:50011"])
        self.assertEqual(_zt.workerlock("0"), ["render01", "render02:50011"])
        (tag, content_type, content), (_, _, second) = self.supervisor.requests()
        self.assertEqual((tag, content_type, content["_type"]), (1026, 169, "order"))
        filters = [(f["name"], [v["name"] for v in items(f["fields"])]) for f in items(content["filter_list"])]
        self.assertEqual(filters, [("name", ["render01"])])
        self.assertEqual((content["order_value"], second["order_value"]), ("1", "0"))
        self.assertEqual(items(second["filter_list"]), [])

    def test_without_a_value_nothing_is_sent(self):
        self.start("reply 1026 tag=4\n")
        self.assertEqual(_zt.workerlock(), [])
        self.assertEqual(_zt.workerlock({"name": "render01"}), [])
        self.assertEqual(self.supervisor.requests(), [])
        self.assertEqual(_zt.workerlock(1), [])
        self.assertEqual(self.supervisor.tags(), [1026])


if __name__ == "__main__":
    unittest.main()
