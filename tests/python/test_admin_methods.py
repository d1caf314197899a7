"""The administration, configuration and utility methods: against the
scripted peer (the supervisor and a worker, with admin and non-admin
replies), and the local ones offline."""

import os
import tempfile
import unittest

import _zt_test as hooks
from zt_testing import SUPERVISOR, WORKER, Farm, private_folders, xml_doc

CONFIG = private_folders()

import _zt  # noqa: E402  (after the folders are private)


def strings(*texts):
    return xml_doc(("string_list", [("item", t) for t in texts]))


FILES = {
    "yes.xml": strings("1"), "no.xml": strings("0"),
    "config.xml": hooks.record("config", {"a": "1", "b": "x y"}),
    "users.xml": xml_doc(("access_list", [
        ("item", ("access", [("name", "bob"), ("access", 7), ("group_access", ("group_access_list", [
            ("item", ("group_access", [("name", "fx"), ("access", 3)])),
            ("item", ("group_access", [("name", "lighting"), ("access", 1)]))]))])),
        ("item", ("access", [("name", "ann"), ("access", 1)]))])),
    "resources.xml": xml_doc(("resource_list", [
        ("item", ("resource", [("name", "maya"), ("cls", 5), ("used", 2), ("total", 10)])),
        ("item", ("resource", [("name", "seats"), ("cls", 3), ("used", 0), ("total", 3)]))])),
    "error.xml": xml_doc(("err", [("number", 2054)])),
}


def texts(content):
    return content.get("items", []) if content else None


class PeerTest(unittest.TestCase):
    def farm(self, script):
        farm = Farm(CONFIG, script, FILES)
        self.addCleanup(farm.stop)
        return farm

    def check_table(self, script, summary, cases):
        """cases: (call, result, [(port role, tag, content summary)]) in
        turn, the requests each call sent; summary(content) is compared."""
        farm = self.farm(script)
        seen = 0
        for i, (call, result, sent) in enumerate(cases):
            self.assertEqual(call(), result, i)
            requests = farm.requests()[seen:]
            seen += len(requests)
            self.assertEqual([(role, tag, summary(c)) for role, tag, c in requests], sent, i)
        return farm


def admin_order(content):
    return (content["action"], content["method"], content["value"], content["group"], texts(content["user_list"]))


class UsersAndPasswordsTest(PeerTest):
    def test_passwords(self):
        cipher = _zt.encryptpassword("secret")
        self.assertRegexpMatches(cipher, "^[0-9a-f]+$")
        self.assertNotIn("secret", cipher)
        farm = self.farm("reply 1011 tag=1\nreply 1011 tag=1\nreply 1011 tag=3\n"
                         "reply 1032 tag=1\nreply 1032 tag=3\n")
        self.assertEqual(_zt.updatepassword("secret"), 1)
        self.assertEqual(_zt.updatepassword("bob", "secret", "dom"), 1)
        self.assertEqual(_zt.updatepassword("bob", "secret"), 0)
        # Nothing is sent for a password that is not a non-empty str, nor for
        # a user or domain that is not a str, nor for a wrong count.
        for args in [(), (None,), (u"secret",), ("",), (5,), ("bob", None), (None, "secret"),
                     ("bob", "secret", 5), ("a", "b", "c", "d")]:
            self.assertEqual(_zt.updatepassword(*args), 0, args)
        self.assertEqual((_zt.checkpassword(), _zt.checkpassword("ignored")), (True, False))
        sent = [(role, tag, c and (c["user_name"], c["user_domain"], c["password"])) for role, tag, c in farm.requests()]
        logon = sent[0][2]
        self.assertEqual(sent, [(SUPERVISOR, 1011, (logon[0], logon[1], cipher)),
                                (SUPERVISOR, 1011, ("bob", "dom", cipher)),
                                (SUPERVISOR, 1011, ("bob", logon[1], cipher)),
                                (SUPERVISOR, 1032, None), (SUPERVISOR, 1032, None)])
        self.assertNotEqual(logon[0], "")
        for args in [(), (5,), (None,)]:
            self.assertEqual(_zt.encryptpassword(*args), "", args)

    def test_users(self):
        self.check_table("reply 1008 tag=1 content=users.xml\nreply 1000 tag=1\nreply 1000 tag=1\n"
                         "reply 1000 tag=4\n", lambda c: c and admin_order(c), [
            (_zt.getusers, {"bob": {"": 7, "fx": 3, "lighting": 1}, "ann": {"": 1}}, [(SUPERVISOR, 1008, None)]),
            (lambda: _zt.setusers("set", "bob", "", 5), True, [(SUPERVISOR, 1000, ("3", "set", "5", "", ["bob"]))]),
            (lambda: _zt.setusers("unset", "bob", "fx", 2), True,
             [(SUPERVISOR, 1000, ("4", "unset", "2", "fx", ["bob"]))]),
            (lambda: _zt.setusers("set", "ann", "", 1), False, [(SUPERVISOR, 1000, ("3", "set", "1", "", ["ann"]))]),
        ])
        farm = self.farm("reply 1008 tag=4 content=error.xml\n")
        self.assertRaisesRegexp(IOError, "^Unable to retrieve user permission values$", _zt.getusers)
        self.assertRaises(TypeError, _zt.setusers, "set", "bob", "")
        self.assertEqual(len(farm.requests()), 1)


def resources(content):
    return [(r["cls"], r["name"], r["used"], r["total"]) for r in content["items"]]


class ResourcesTest(PeerTest):
    def test_global_resources(self):
        self.check_table("reply 1014 tag=1\nreply 1014 tag=3\nreply 1020 tag=1 content=resources.xml\n",
                         lambda c: c and resources(c), [
            (lambda: _zt.updateresource("license.maya", 2, 10), True, [(SUPERVISOR, 1014, [("5", "maya", "2", "10")])]),
            (lambda: _zt.updateresource("global.seats", 1, 3), False, [(SUPERVISOR, 1014, [("3", "seats", "1", "3")])]),
            (_zt.getresources, {"license.maya": (2, 10), "global.seats": (0, 3)}, [(SUPERVISOR, 1020, None)]),
        ])
        self.assertIn("access denied", _zt.error())
        self.farm("reply 1020 tag=4\n")
        self.assertRaisesRegexp(IOError, "^Unable to retrieve global resources$", _zt.getresources)
        self.assertRaises(TypeError, _zt.updateresource, "license.maya", 2)

    def test_worker_settings_by_an_admin(self):
        farm = self.farm("reply 117@0 tag=1 content=yes.xml\nreply default@2 tag=1\n")
        cases = [
            (lambda: _zt.updateworkerresources("127.0.0.1", "host.gpu=4"), 1034),
            (lambda: _zt.updateworkerproperties("127.0.0.1", "color=red"), 1033),
            (lambda: _zt.deleteworkerresources("127.0.0.1", ["gpu", 5, "ram"]), 1052),
            (lambda: _zt.deleteworkerproperties("127.0.0.1", ["color"]), 1051),
            # Only a list is read.
            (lambda: _zt.deleteworkerresources("127.0.0.1", ("gpu",)), 1052),
            (lambda: _zt.deleteworkerproperties("127.0.0.1", "color"), 1051),
        ]
        for call, _ in cases:
            self.assertIs(call(), True)
        sent = [(role, tag) for role, tag, _ in farm.requests()]
        self.assertEqual(sent, [(SUPERVISOR, 117), (WORKER, 1034), (SUPERVISOR, 117), (WORKER, 1033),
                                (WORKER, 1052), (WORKER, 1051), (WORKER, 1052), (WORKER, 1051)])
        contents = [c for _, _, c in farm.requests()]
        self.assertEqual(resources(contents[1]), [("2", "gpu", "0", "4")])
        self.assertEqual(contents[3]["_type"], "property_list")
        self.assertEqual([texts(c) for c in contents[4:]], [["gpu", "ram"], ["color"], [], []])
        self.assertEqual(len(texts(contents[0])), 1)

    def test_worker_settings_refused(self):
        farm = self.farm("reply 117@0 tag=1 content=no.xml\nreply default@2 tag=4\n")
        self.assertIs(_zt.updateworkerresources("127.0.0.1", "host.gpu=4"), False)
        self.assertIs(_zt.updateworkerproperties("127.0.0.1", "color=red"), False)
        self.assertIs(_zt.deleteworkerresources("127.0.0.1", ["gpu"]), False)
        # Not an administrator: nothing goes to the worker.
        self.assertEqual([(role, tag) for role, tag, _ in farm.requests()],
                         [(SUPERVISOR, 117), (SUPERVISOR, 117), (WORKER, 1052)])
        self.assertRaises(TypeError, _zt.deleteworkerresources, "127.0.0.1")


class ConfigurationsAndEventsTest(PeerTest):
    def test_configurations(self):
        farm = self.farm("reply 111@0 tag=1 content=config.xml\nreply 111@2 tag=1 content=config.xml\n"
                         "reply 111@0 tag=4\n")
        self.assertEqual(_zt.supervisorconfig(), {"a": "1", "b": "x y"})
        self.assertEqual(_zt.workerconfig("127.0.0.1"), {"a": "1", "b": "x y"})
        self.assertEqual(_zt.supervisorconfig(), {})
        local = _zt.localconfig()
        self.assertEqual((local["supervisor_host"], local["worker_port"]), ("127.0.0.1", str(farm.peer.ports[WORKER])))
        self.assertEqual([(role, tag) for role, tag, _ in farm.requests()],
                         [(SUPERVISOR, 111), (WORKER, 111), (SUPERVISOR, 111)])

    def test_admin_commands_and_triggers(self):
        self.check_table("reply 1025 tag=1\nreply 1025 tag=3\nreply 1025 tag=4\nreply 803 tag=1\nreply 803 tag=3\n",
                         texts, [
            (lambda: _zt.admincommandstr("resync all"), True, [(SUPERVISOR, 1025, ["resync all"])]),
            (lambda: _zt.admincommandstr("backup"), False, [(SUPERVISOR, 1025, ["backup"])]),
            (lambda: _zt.admincommandstr("reset"), False, [(SUPERVISOR, 1025, ["reset"])]),
            (lambda: _zt.trigger("render_done"), 1L, [(SUPERVISOR, 803, ["render_done"])]),
            (lambda: _zt.trigger("render_done"), 0L, [(SUPERVISOR, 803, ["render_done"])]),
        ])
        self.assertIs(type(_zt.trigger("x")), long)

    def test_event_waits(self):
        farm = self.farm("reply 1100 tag=1\nreply 1102 tag=1\ncallback 1100 delay=20\n")
        self.assertEqual(_zt.waitfor("frame_done", 30), 1L)
        sent = [(role, tag, c["items"][0] if c["_type"] == "post_list" else c) for role, tag, c in farm.requests()]
        [(_, register, post), (_, unregister, kept)] = sent
        self.assertEqual((register, unregister, post["triggers"], kept["triggers"], post["port"] == kept["port"]),
                         (1100, 1102, "frame_done", "frame_done", True))
        self.assertEqual([c["sent"] for c in farm.callbacks(at_least=1)], ["1"])
        # Without a number the wait would never end: refused.
        self.assertRaises(TypeError, _zt.waitfor, "frame_done")
        self.assertRaises(TypeError, _zt.waitfor, "frame_done", "5")
        self.assertEqual(len(farm.requests()), 2)

    def test_event_waits_that_end_without_an_event(self):
        farm = self.farm("reply 1100 tag=4\nreply 1100 tag=1\nreply 1102 tag=1\n")
        self.assertEqual(_zt.waitfor("ev", 5), 0L)
        self.assertEqual(_zt.waitfor("ev", 1), 1L)
        self.assertEqual([tag for _, tag, _ in farm.requests()], [1100, 1100, 1102])


class LocalTest(unittest.TestCase):
    def test_configuration_text(self):
        cases = [
            ("a = 1\nb = {x y}\n", {"a": "1", "b": "x y"}),
            ("# comment\n\nkey=value\n", {"key": "value"}),
            ("", {}),
        ]
        for text, value in cases:
            self.assertEqual(_zt.configStrToDict(text), value, text)
        self.assertEqual(_zt.configDictToStr({"a": "1"}, "# c\na = 0\n"), "# c\na = 1\n")
        for value in [{"a": "1", "b": "x y"}, {"path": "/a b/c", "quote": 'say "hi"'}, {}]:
            self.assertEqual(_zt.configStrToDict(_zt.configDictToStr(value, "")), value)
        self.assertEqual(_zt.configDictToStr({"b": "2"}, "a = 0\n"),
                         "#a = 0\n# these are not included in the template\nb = 2\n\n")
        for args in [(), ({"a": "1"},), ("a = 1", ""), (None, "")]:
            self.assertEqual(_zt.configDictToStr(*args), "", args)
        self.assertRaises(TypeError, _zt.configStrToDict)
        self.assertRaises(TypeError, _zt.configStrToDict, 5)

    def test_frame_ranges(self):
        split = [
            (("1-3", "7"), ["1", "2", "3", "7"]),
            (("shot[1-2]",), ["shot1", "shot2"]),
            (("1-10x4",), ["1", "5", "9"]),
            ((5, "8"), ["5", "8"]),
        ]
        for args, frames in split:
            self.assertEqual(_zt.rangesplit(*args), frames, args)
        self.assertIsNone(_zt.rangesplit())
        chunk = [
            ((3, "1-10"), ["1-3", "4-6", "7-9", "10"]),
            ((2, "5", "1-3"), ["1-2", "3", "5"]),
            ((10, "1-3"), ["1-3"]),
            ((0, "1-3"), []),
            ((3,), []),
            ((), []),
        ]
        for args, chunks in chunk:
            self.assertEqual(_zt.rangechunk(*args), chunks, args)
        self.assertRaises(RuntimeError, _zt.rangesplit, "1-99999999999")
        self.assertRaises(RuntimeError, _zt.rangechunk, 3, "1-2000000000")

    def test_job_types(self):
        folder = tempfile.mkdtemp(prefix="zt-types-")
        for name, conf in [("maya", "execute_library = lib/run.py\nversion = 2\n"), ("nuke", "version = 1\n"),
                           ("old", "required_velt_version = 6.4\n"), (".hidden", "version = 3\n")]:
            os.mkdir(os.path.join(folder, name))
            with open(os.path.join(folder, name, "job.conf"), "w") as f:
                f.write(conf)
        os.environ["ZTPATH"] = folder
        try:
            self.assertEqual(sorted(_zt.jobtypeavailable()), ["maya", "nuke"])
            self.assertEqual(sorted(_zt.jobtypeavailable(folder)), ["maya", "maya", "nuke", "nuke"])
            cases = [
                (("maya", "version"), "2"),
                (("maya", "execute_library"), "lib/run.py"),
                (("maya", "execute_library", 1), os.path.join(folder, "maya", "lib/run.py")),
                # Only the low eight bits of the flag count.
                (("maya", "execute_library", 256), "lib/run.py"),
                (("maya", "absent"), ""),
                (("none", "version"), ""),
            ]
            for args, value in cases:
                self.assertEqual(_zt.jobconfig(*args), value, args)
            self.assertRaises(TypeError, _zt.jobconfig, "maya")
        finally:
            del os.environ["ZTPATH"]


if __name__ == "__main__":
    unittest.main()
