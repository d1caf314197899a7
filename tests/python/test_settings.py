"""The settings and connectivity methods, against the scripted loopback peer."""

import time
import unittest

from zt_testing import EPOCH, ScriptedPeer, private_folders, turns_while, write_client_config, xml_doc

CONFIG = private_folders()
write_client_config(CONFIG, ["client_timeout = 4321", "client_logpath = /logs/client"])

import _zt  # noqa: E402  (after the folders are private)
import _zt27  # noqa: E402


def use_peer(peer):
    """Sends every supervisor and worker exchange to the peer."""
    write_client_config(CONFIG, ["client_timeout = 4321", "client_logpath = /logs/client",
                                 "supervisor_host = 127.0.0.1", "supervisor_port = %d" % peer.port,
                                 "worker_port = %d" % peer.port])
    _zt.setsupervisor("127.0.0.1")


class LocalSettingsTest(unittest.TestCase):
    def tearDown(self):
        _zt.setsupervisor("")
        _zt.settimeout(0)
        _zt.setlogpath("")

    def test_version(self):
        self.assertEqual(_zt.version(), "6.5-0")
        self.assertEqual(_zt.version("ignored"), "6.5-0")

    def test_timeout(self):
        self.assertEqual(_zt.gettimeout(), 4321)
        _zt.settimeout(250)
        self.assertEqual(_zt.gettimeout(), 250)
        self.assertEqual(_zt27.gettimeout(), 250)
        for ms in [0, -5]:
            _zt.settimeout(ms)
            self.assertEqual(_zt.gettimeout(), 4321)
        for args in [(), ("250",), (1.5,), (2 ** 40,)]:
            self.assertRaises((TypeError, OverflowError), _zt.settimeout, *args)

    def test_supervisor(self):
        self.assertEqual(_zt.getsupervisor(), "")
        _zt.setsupervisor("sup.example")
        self.assertEqual(_zt.getsupervisor(), "sup.example")
        # One process-wide state under every module name.
        self.assertEqual(_zt27.getsupervisor(), "sup.example")
        _zt27.setsupervisor("")
        self.assertEqual(_zt.getsupervisor(), "")
        for args in [(), (5,), (None,), ("a\0b",)]:
            self.assertRaises(TypeError, _zt.setsupervisor, *args)

    def test_log_path(self):
        self.assertEqual(_zt.getlogpath(), "/logs/client")
        _zt.setlogpath("/x/y")
        self.assertEqual(_zt.getlogpath(), "/x/y")
        _zt.setlogpath("")
        self.assertEqual(_zt.getlogpath(), "/logs/client")
        self.assertRaises(TypeError, _zt.setlogpath)

    def test_error_is_a_text(self):
        self.assertIsInstance(_zt.error(), str)
        self.assertNotEqual(_zt.error(), "")


class PeerTestCase(unittest.TestCase):
    """Talks to one scripted peer, started by start()."""

    def tearDown(self):
        self.peer.stop()
        _zt.setsupervisor("")

    def start(self, script, files=None):
        self.peer = ScriptedPeer(script, files)
        use_peer(self.peer)

    def tags(self):
        return [fields["tag"] for _, fields, _ in self.peer.requests()]


# The furthest the library follows a supervisor's clock, either way: ten years.
MAX_CLOCK_OFFSET = 315576000


class CurrentTimeTest(PeerTestCase):
    def start_at(self, when):
        self.start("reply 107 tag=1 content=time.xml\n", {"time.xml": xml_doc(("time", [("value", when - EPOCH)]))})

    def test_the_supervisor_clock_past_2038(self):
        when = 2 ** 31 + 100
        self.start_at(when)
        ahead = when - time.time()
        now = _zt.currenttime()
        if ahead < MAX_CLOCK_OFFSET - 5:
            self.assertTrue(when <= now <= when + 5, now)
        elif ahead > MAX_CLOCK_OFFSET + 5:
            # Further ahead than the library follows: the local clock.
            self.assertTrue(abs(now - time.time()) < 5, now)
        self.assertEqual(self.tags(), ["107"])

    def test_the_supervisor_clock_up_to_ten_years_either_way(self):
        for distance in (MAX_CLOCK_OFFSET - 60, -(MAX_CLOCK_OFFSET - 60)):
            when = int(time.time()) + distance
            self.start_at(when)
            now = _zt.currenttime()
            self.peer.stop()
            self.assertTrue(when <= now <= when + 5, (distance, now))

    def test_a_supervisor_clock_past_ten_years_is_not_followed(self):
        for distance in (MAX_CLOCK_OFFSET + 60, -(MAX_CLOCK_OFFSET + 60)):
            self.start_at(int(time.time()) + distance)
            now = _zt.currenttime()
            self.peer.stop()
            self.assertTrue(abs(now - time.time()) < 5, (distance, now))

    def test_no_answer_leaves_the_local_clock(self):
        self.start("reply 107 action=close\n")
        now = _zt.currenttime()
        self.assertTrue(abs(now - time.time()) < 5, now)

    def test_other_threads_run_while_a_method_waits(self):
        when = 1500000000
        self.start("reply 107 tag=1 content=time.xml delay=500\n",
                   {"time.xml": xml_doc(("time", [("value", when - EPOCH)]))})
        results, turns = turns_while(_zt.currenttime)
        self.assertEqual(len(results), 1)
        self.assertTrue(when <= results[0] <= when + 5, results)
        # With the interpreter lock held for the half second, this thread
        # would not have had a turn.
        self.assertGreater(turns, 10)


class PingTest(PeerTestCase):
    def test_peers_without_content_get_the_marker(self):
        self.start("reply 400 tag=1\n")
        self.assertEqual(_zt.ping(None), "127.0.0.1 <3.0-8")
        self.assertEqual(_zt.workerping("127.0.0.1"), "127.0.0.1 <3.0-22")
        self.assertEqual(_zt.hostping("127.0.0.1", self.peer.port), "127.0.0.1 <3.0-22")
        self.assertEqual(self.tags(), ["400", "400", "400"])

    def test_what_the_peer_says_of_itself(self):
        self.start("reply 400 tag=1 content=old.xml\nreply 400 tag=1 content=intro.xml mac=0A:0B:0C:0D:0E:0F\n"
                   "reply 400 tag=1 content=intro.xml\n",
                   {"old.xml": xml_doc(("error", [("value", "supervisor 2.9")])),
                    "intro.xml": xml_doc(("intro", [("values", "supervisor 6.5-0 sup01")]))})
        self.assertEqual(_zt.ping(None), "127.0.0.1 supervisor 2.9")
        self.assertEqual(_zt.ping(None), "127.0.0.1 0A:0B:0C:0D:0E:0F supervisor 6.5-0 sup01")
        self.assertEqual(_zt.ping(None), "127.0.0.1 00:00:00:00:00:00 supervisor 6.5-0 sup01")

    def test_a_given_host_is_pinged_in_place_of_the_override(self):
        self.start("reply 400 tag=1\n")
        _zt.setsupervisor("127.0.0.2")
        self.assertEqual(_zt.ping("127.0.0.1"), "127.0.0.1 <3.0-8")
        self.assertEqual(_zt.getsupervisor(), "127.0.0.2")

    def test_failures_give_the_text_the_operation_left(self):
        self.start("reply 400 tag=4\nreply 400 action=close\n")
        self.assertEqual(_zt.ping(None), "")
        self.assertEqual(_zt.hostping("127.0.0.1", self.peer.port), "")

    def test_argument_errors(self):
        self.peer = ScriptedPeer("")
        for method, args in [(_zt.ping, ()), (_zt.ping, (5,)), (_zt.workerping, ()), (_zt.workerping, (None,)),
                             (_zt.hostping, ("h",)), (_zt.hostping, ("h", "1")), (_zt.hostping, (None, 1))]:
            self.assertRaises(TypeError, method, *args)
        self.assertEqual(self.tags(), [])


if __name__ == "__main__":
    unittest.main()
