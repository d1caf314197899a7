"""Helpers of the module's tests: records as hand-written XML documents.

A record is written as (type name, [(field, value), ...]) where a value is
a text or number, or again a (type name, fields) pair for a nested record;
list records hold their elements as ("item", record) fields.
"""

import os
import time
import xml.etree.ElementTree as ElementTree

EPOCH = 946702800


def _escape(text):
    return str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def _write_object(out, record, depth):
    type_name, fields = record
    out.append("\t" * depth + "<object type = '%s'>\n" % type_name)
    for name, value in fields:
        if isinstance(value, tuple):
            out.append("\t" * (depth + 1) + "<%s>\n" % name)
            _write_object(out, value, depth + 2)
            out.append("\t" * (depth + 1) + "</%s>\n" % name)
        else:
            out.append("\t" * (depth + 1) + "<%s>%s</%s>\n" % (name, _escape(value), name))
    out.append("\t" * depth + "</object>\n")


def xml_doc(record):
    """The XML document of a record."""
    out = ["<version>1</version>\n"]
    _write_object(out, record, 0)
    return "".join(out)


def time_value(unix_seconds):
    """A time record holding Unix seconds."""
    return ("time", [("value", unix_seconds - EPOCH)])


def _read_object(element):
    record = {"_type": element.get("type")}
    for child in element:
        inner = child.find("object")
        value = _read_object(inner) if inner is not None else (child.text or "")
        if child.tag == "item":
            record.setdefault("items", []).append(value)
        else:
            record[child.tag] = value
    return record


def read_doc(text):
    """A record's XML document as nested dicts: field name to text, nested
    records as dicts with their "_type", list elements under "items"."""
    assert text is not None, "the converter gave no record"
    root = ElementTree.fromstring("<doc>" + text + "</doc>")
    return _read_object(root.find("object"))


def items(record):
    """The elements of a list record."""
    return record.get("items", [])


def _unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "%" and i + 3 <= len(text):
            out.append(chr(int(text[i + 1:i + 3], 16)))
            i += 3
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


class ScriptedPeer(object):
    """The scripted loopback peer of the client tests (tests/support/
    zt_scripted_peer.cpp, whose comment tells the script and log formats),
    run as a child process in a scratch folder of its own."""

    def __init__(self, script, files=None, options=()):
        import subprocess
        import tempfile
        self.folder = tempfile.mkdtemp(prefix="zt-peer-")
        for name, text in (files or {}).items():
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(text)
        script_path = os.path.join(self.folder, "script")
        with open(script_path, "w") as f:
            f.write(script)
        self.log_path = os.path.join(self.folder, "log")
        program = os.environ["ZT_SCRIPTED_PEER"]
        self.process = subprocess.Popen(
            [program, "--log", self.log_path, "--exit-on-eof", "--lifetime", "120"] + list(options) + [script_path],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("the scripted peer did not start")
        self.ports = [int(p) for p in line.split()]

    @property
    def port(self):
        return self.ports[0]

    def requests(self):
        """The peer's log: one (kind, fields, xml) per block."""
        with open(self.log_path) as f:
            text = f.read()
        blocks, at = [], 0
        while at < len(text):
            eol = text.find("\n", at)
            if eol < 0:
                break
            words = text[at:eol].split(" ")
            fields = dict(w.split("=", 1) for w in words[1:] if "=" in w)
            fields = dict((k, _unescape(v)) for k, v in fields.items())
            end = eol + 1 + int(fields.get("xml_bytes", "0"))
            if text[end:end + 4] != "end\n":
                break
            blocks.append((words[0], fields, text[eol + 1:end]))
            at = end + 4
        return blocks

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait()
        import shutil
        shutil.rmtree(self.folder, ignore_errors=True)


# --- A farm on loopback for the worker-side and administration tests: one
# scripted peer whose listening ports stand for the supervisor, its sub-port
# and the local worker (script selectors "@0", "@1", "@2").

SUPERVISOR, SUB_SUPERVISOR, WORKER = 0, 1, 2


class Farm(object):
    """The scripted peer with three ports, named by zt.conf in the
    configuration folder (with the extra lines)."""

    def __init__(self, config_folder, script, files=None, lines=()):
        self.peer = ScriptedPeer(script, files, options=["--ports", "3"])
        supervisor, sub, worker = self.peer.ports
        write_client_config(config_folder, [
            "supervisor_host = 127.0.0.1", "supervisor_port = %d" % supervisor,
            "supervisor_sub_port = %d" % sub, "worker_port = %d" % worker,
            "worker_address = 127.0.0.1"] + list(lines))

    def requests(self):
        """(port role, tag, content as read_doc gives it or None) of every
        request, in the order received."""
        out = []
        for kind, fields, xml in self.peer.requests():
            if kind == "request":
                out.append((int(fields["listener"]), int(fields["tag"]), read_doc(xml) if xml else None))
        return out

    def callbacks(self, at_least=0, limit=10.0):
        """The peer's call-backs once it has logged at_least of them (or limit
        seconds have passed): a call-back is logged after the client's reply,
        which may come after the client has gone on."""
        deadline = time.time() + limit
        while True:
            out = [fields for kind, fields, _ in self.peer.requests() if kind == "callback"]
            if len(out) >= at_least or time.time() >= deadline:
                return out
            time.sleep(0.01)

    def stop(self):
        self.peer.stop()


def private_folders():
    """Points the library's configuration, data, system and cache folders at
    fresh scratch folders (before the module talks to anything), so that a
    test reads only the zt.conf it writes. Returns the configuration folder."""
    import tempfile
    top = tempfile.mkdtemp(prefix="zt-test-")
    for name, variable in [("conf", "ZT_TEST_CONFIG_DIR"), ("data", "ZT_TEST_DATA_DIR"),
                           ("system", "ZT_TEST_SYSTEM_DIR"), ("run", "XDG_RUNTIME_DIR")]:
        path = os.path.join(top, name)
        os.mkdir(path, 0o700)
        os.environ[variable] = path
    for variable in ["ZT_SUPERVISOR", "ZT_DOMAIN", "ZT_DIR"]:
        os.environ.pop(variable, None)
    return os.environ["ZT_TEST_CONFIG_DIR"]


def write_client_config(folder, lines):
    with open(os.path.join(folder, "zt.conf"), "w") as f:
        f.write("".join(line + "\n" for line in lines))


def list_doc(type_name, docs):
    """A list record's XML document whose elements are the given record
    documents (as xml_doc or the hooks' record writes them)."""
    out = ["<version>1</version>\n<object type = '%s'>\n" % type_name]
    for doc in docs:
        out.append("<item>\n%s</item>\n" % doc.replace("<version>1</version>\n", "", 1))
    out.append("</object>\n")
    return "".join(out)


class Supervisor(object):
    """A scripted peer that every supervisor exchange of the module goes to:
    zt.conf in the configuration folder names it (with the extra lines)."""

    def __init__(self, config_folder, script, files=None, lines=()):
        self.peer = ScriptedPeer(script, files)
        write_client_config(config_folder, ["supervisor_host = 127.0.0.1:%d" % self.peer.port] + list(lines))

    def requests(self):
        """(tag, content type, content as read_doc gives it or None) of every
        request, in the order received."""
        out = []
        for kind, fields, xml in self.peer.requests():
            if kind == "request":
                out.append((int(fields["tag"]), int(fields.get("content_type", "0")), read_doc(xml) if xml else None))
        return out

    def tags(self):
        return [tag for tag, _, _ in self.requests()]

    def stop(self):
        self.peer.stop()


def refused_port():
    """A loopback port that nobody listens on (bound, then closed)."""
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def turns_while(call, limit=30):
    """Runs call in another thread; (its results, how many times this thread
    had a turn meanwhile). A method that kept the interpreter lock while it
    waits leaves this thread hardly any turn."""
    import threading
    import time
    results = []
    waiting = threading.Thread(target=lambda: results.append(call()))
    waiting.start()
    turns = 0
    deadline = time.time() + limit
    while waiting.is_alive() and time.time() < deadline:
        time.sleep(0.01)
        turns += 1
    waiting.join(limit)
    return results, turns


def check_each_lets_the_lock_go(test, calls):
    """Each (call, expected answer) runs in another thread while the peer
    delays its answers (a quarter second or so): the answer is right, and
    this thread had its turns meanwhile (none, were the lock held)."""
    for i, (call, expected) in enumerate(calls):
        results, turns = turns_while(call)
        test.assertEqual(results, [expected], i)
        test.assertGreater(turns, 5, i)


def check_at_once(test, calls, threads, rounds, spacing, side, check=None):
    """threads threads run the (call, expected answer) list rounds times
    over, each starting spacing further into it, beside one thread running
    side: no answer crosses to another thread, and check() (the module
    state as the calls should leave it) finds nothing wrong after each."""
    import threading
    failures = []

    def worker(offset):
        for k in range(rounds * len(calls)):
            call, expected = calls[(offset + k) % len(calls)]
            got = call()
            if got != expected:
                failures.append((offset, k, got))
            wrong = check() if check else None
            if wrong:
                failures.append((offset, k, wrong))

    running = [threading.Thread(target=worker, args=(i * spacing,)) for i in range(threads)]
    running.append(threading.Thread(target=side))
    for t in running:
        t.start()
    for t in running:
        t.join(120)
    test.assertFalse(any(t.is_alive() for t in running))
    test.assertEqual(failures, [])
