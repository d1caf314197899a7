"""Import under every name, the method table, the constants and CONST."""

import importlib
import os
import unittest

NAMES = ["_zt", "_zt22", "_zt23", "_zt24", "_zt25", "_zt26", "_zt27"]

# The method table in its order, with each method's docstring.
METHODS = [
    ('_init_assign', ''),
    ('jobinfo', ''),
    ('hostinfo', ''),
    ('workerlock', ''),
    ('joborder', ''),
    ('hostorder', ''),
    ('hist', ''),
    ('stats', ''),
    ('stderr', ''),
    ('stdout', ''),
    ('killwork', ''),
    ('retirework', ''),
    ('blockwork', ''),
    ('unblockwork', ''),
    ('retrywork', ''),
    ('requeuework', ''),
    ('modify', ''),
    ('kill', ''),
    ('top', ''),
    ('bottom', ''),
    ('migrate', ''),
    ('remove', ''),
    ('interrupt', ''),
    ('block', ''),
    ('unblock', ''),
    ('preempt', ''),
    ('retry', ''),
    ('requeue', ''),
    ('reset', ''),
    ('suspend', ''),
    ('resume', ''),
    ('retire', ''),
    ('shove', ''),
    ('command', ''),
    ('submit', ''),
    ('archivejob', ''),
    ('recoverjob', ''),
    ('rangesplit', ''),
    ('rangechunk', ''),
    ('waitfor', ''),
    ('trigger', ''),
    ('CONST', ''),
    ('updatepassword', "Update the user's system password with Velt"),
    ('checkpassword', 'Check if user has a valid password registered with Velt'),
    ('_assignment', ''),
    ('_setjob', ''),
    ('requestwork', ''),
    ('reportwork', ''),
    ('reportjob', ''),
    ('workerpathmap', "Returns this worker's pathmap"),
    ('jobobj', ''),
    ('subjobobj', ''),
    ('jobid', ''),
    ('subid', ''),
    ('version', ''),
    ('jobtypeavailable', ''),
    ('jobconfig', ''),
    ('convertpath', 'Convert the input path to the local path'),
    ('updateresource', 'Update used/total counts for a dynamic global license resource'),
    ('getresources', 'Get dict of all global and license resources'),
    ('setsupervisor', 'Set the Velt supervisor hostname or ipaddress'),
    ('getsupervisor', 'Get the Velt supervisor hostname or ipaddress'),
    ('settimeout', 'Set the client timeout value (milliseconds)'),
    ('gettimeout', 'Get the client timeout value (milliseconds)'),
    ('setlogpath', 'Set the Velt client logpath'),
    ('getlogpath', 'Get the Velt client logpath'),
    ('error', 'Current error'),
    ('ping', 'Ping the Velt supervisor'),
    ('workerping', 'Ping a specific worker'),
    ('hostping', 'Ping a specific host on a sepecified port'),
    ('currenttime', 'Current time (timestamp) of the supervisor'),
    ('supervisorconfig', 'Gets the config for the Supervisor'),
    ('workerconfig', 'Gets the config for the specified Worker'),
    ('localconfig', 'Gets the config for the local machine'),
    ('encryptpassword', 'Take a string and return an encrypted password string'),
    ('configDictToStr', 'Determines the conf string based on the passed in dict and str template'),
    ('configStrToDict', 'Determines the conf dict based on the passed in string'),
    ('packageStrToDict', 'Internal function. Take the raw MySQL job package string and convert it to a python dict'),
    ('getusers', 'Get the user permissions'),
    ('setusers', 'Set an individual user permissions'),
    ('admincommandstr', 'Send the ztadmin command string to the supervisor'),
    ('updateworkerresources', 'Update used/total counts of worker resources'),
    ('updateworkerproperties', 'Update value of worker properties'),
    ('deleteworkerresources', 'Delete specified worker resources'),
    ('deleteworkerproperties', 'Delete specified worker properties'),
]

INT_CONSTANTS = {"ZT_API_BINARY": 1, "ZT_API_XML": 2, "ZT_TIME_EPOCH_OFFSET": 946702800, "ZT_REVERSE": 1}
TEXT_CONSTANTS = ["ZT_CLIENT_DEFAULT_CONF", "ZT_SUPERVISOR_CONFIG_DEFAULT_WORKER_CONFIGFILE",
                  "ZT_SUPERVISOR_CONFIG_DEFAULT_LOGPATH", "ZT_WORKER_CONFIG_DEFAULT_LOGFILE",
                  "ZT_SUPERVISOR_CONFIG_DEFAULT_LOGFILE"]

# The names CONST knows.
API_CONSTANTS = {
    "ZT_COMMAND_REMOVE_JOB": 201, "ZT_COMMAND_KILL_JOB": 207, "ZT_COMMAND_PREEMPT_JOB": 209,
    "ZT_COMMAND_BLOCK_JOB": 210, "ZT_COMMAND_MODIFY_JOB": 211, "ZT_COMMAND_UNBLOCK_JOB": 215,
    "ZT_COMMAND_SUSPEND_JOB": 216, "ZT_COMMAND_RESUME_JOB": 217, "ZT_COMMAND_REQUEUE_JOB": 219,
    "ZT_COMMAND_RETRY_JOB": 220, "ZT_COMMAND_RESUBMIT_JOB": 221, "ZT_COMMAND_BUMP_JOB": 223,
    "ZT_COMMAND_MIGRATE_JOB": 224, "ZT_COMMAND_SHOVE_JOB": 225, "ZT_COMMAND_FAIL_JOB": 226,
    "ZT_COMMAND_RETIRE_JOB": 227, "ZT_COMMAND_RESET_JOB": 231, "ZT_COMMAND_RETRY_WORK": 604,
    "ZT_COMMAND_KILL_WORK": 605, "ZT_COMMAND_INTERRUPT_WORK": 606, "ZT_COMMAND_PREEMPT_WORK": 607,
    "ZT_COMMAND_BLOCK_WORK": 608, "ZT_COMMAND_MODIFY_WORK": 609, "ZT_COMMAND_UNBLOCK_WORK": 610,
    "ZT_COMMAND_SUSPEND_WORK": 611, "ZT_COMMAND_RESUME_WORK": 612, "ZT_COMMAND_REQUEUE_WORK": 613,
    "ZT_COMMAND_COMPLETE_WORK": 614, "ZT_COMMAND_RETIRE_WORK": 615, "ZT_ADMIN_ORDER_ACTION_SET": 1,
    "ZT_ADMIN_ORDER_ACTION_UNSET": 2, "ZT_ADMIN_ORDER_ACTION_MANAGE_USER": 3,
    "ZT_ADMIN_ORDER_ACTION_MANAGE_GROUP": 4, "ZT_ADMIN_ORDER_ACTION_RESYNC": 5,
    "ZT_ADMIN_ORDER_ACTION_BACKUP": 6, "ZT_ADMIN_ORDER_ACTION_RESET": 8,
    "ZT_ADMIN_ORDER_ACTION_REFRESH_WORKERS": 9, "ZT_ADMIN_ORDER_ACTION_UPDATE_WORKERS": 10, "ZT_REVERSE": 1,
}


def public_names(module):
    return sorted(n for n in vars(module) if not n.startswith("__"))


class ImportTest(unittest.TestCase):
    def test_every_name_gives_the_same_methods_and_constants(self):
        expected = sorted([m for m, _ in METHODS] + list(INT_CONSTANTS) + TEXT_CONSTANTS)
        self.assertEqual(len(METHODS), 85)
        first = importlib.import_module("_zt")
        for name in NAMES:
            module = importlib.import_module(name)
            self.assertEqual(module.__name__, name)
            self.assertEqual(public_names(module), expected)
            for method, doc in METHODS:
                self.assertTrue(callable(getattr(module, method)), method)
                self.assertEqual(getattr(module, method).__doc__, doc, method)
            for constant, value in INT_CONSTANTS.items():
                self.assertEqual(getattr(module, constant), value)
                self.assertIs(type(getattr(module, constant)), int)
            for constant in TEXT_CONSTANTS:
                self.assertIsInstance(getattr(module, constant), str)
                self.assertEqual(getattr(module, constant), getattr(first, constant))

    def test_every_name_is_the_same_file(self):
        files = set(os.path.realpath(importlib.import_module(n).__file__) for n in NAMES)
        self.assertEqual(len(files), 1)

    def test_text_constants_are_the_built_in_defaults(self):
        import _zt
        self.assertTrue(_zt.ZT_CLIENT_DEFAULT_CONF.endswith("zt.conf"))
        for constant in TEXT_CONSTANTS:
            self.assertNotEqual(getattr(_zt, constant), "", constant)

    def test_no_method_takes_keywords(self):
        import _zt
        self.assertRaises(TypeError, _zt.CONST, name="ZT_REVERSE")


class ConstTest(unittest.TestCase):
    def test_table(self):
        import _zt
        for name, value in API_CONSTANTS.items():
            result = _zt.CONST(name)
            self.assertEqual(result, value, name)
            self.assertIs(type(result), long, name)

    def test_other_texts_give_zero(self):
        import _zt
        for text in ["", "zt_command_kill_job", "ZT_COMMAND_KILL_JOB ", "ZT_API_XML", "ZT_COMMAND"]:
            self.assertEqual(_zt.CONST(text), 0, repr(text))
            self.assertIs(type(_zt.CONST(text)), long)

    def test_argument_errors(self):
        import _zt
        for args in [(), (5,), ("a", "b"), (None,)]:
            self.assertRaises(TypeError, _zt.CONST, *args)


class BoundaryTest(unittest.TestCase):
    def test_cpp_exceptions_become_python_exceptions(self):
        import _zt_test
        cases = [("bad_alloc", MemoryError, None), ("runtime_error", RuntimeError, "from the library"),
                 ("unlocked", RuntimeError, "while unlocked"), ("other", RuntimeError, "unknown C++ exception")]
        for kind, error, text in cases:
            with self.assertRaises(error) as caught:
                _zt_test.throw(kind)
            if text:
                self.assertEqual(str(caught.exception), text)
        # The interpreter lock came back: this thread still runs Python.
        self.assertEqual(sum(range(4)), 6)


if __name__ == "__main__":
    unittest.main()
