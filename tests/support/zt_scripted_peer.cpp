// zt_scripted_peer: a stand-in supervisor or worker for the tests. It listens
// on loopback TCP ports, takes one framed request per connection, answers it
// from a script and writes every request to a log.
//
// Usage: zt_scripted_peer [options] SCRIPT
//   --address A        listen on A (127.x.y.z only; 127.0.0.1 unless given)
//   --port P           listen on port P (0: the system chooses); repeat for
//                      more ports; one port chosen by the system unless given
//   --ports N          listen on N ports chosen by the system (1 to 16)
//   --log FILE         write every request to FILE (no log unless given)
//   --max-requests N   exit after N requests
//   --lifetime S       exit after S seconds (60 unless given, at most 3600)
//   --exit-on-eof      exit when standard input ends
//   --help             this text
// The first line on standard output is the listening ports, in the order
// given, separated by one blank. The peer also exits on SIGTERM and SIGINT.
// Exit status: 0 after a normal end, 1 when it cannot listen, 2 for a bad
// command line or script.
//
// Script: one entry a line; blank lines and lines starting with "#" are
// skipped; words are separated by blanks, values hold no blanks.
//   reply SELECTOR [tag=N] [content=FILE] [type=N] [version=N] [mac=TEXT]
//                  [delay=MS] [action=reply|close|garbage] [bytes=HEX]
//   callback SELECTOR [tag=N] [content=FILE] [delay=MS] [from=A] [to=A]
// SELECTOR is a request tag, or "default" for the tags that have no entry of
// their own; "@I" after it (100@1, default@2) limits the entry to the I-th
// listening port (from 0). An entry for the request's own port wins over one
// for every port, a tag over a default.
// reply: several entries for one selector answer its requests in turn and the
// last one repeats. tag is the reply tag (4 unless given); content is the
// reply's record, an XML pack document (a path relative to the script's
// folder; no content unless given); type is written as the envelope's content
// type in place of the content's own type id; version replaces 530; mac sets
// the envelope's MAC address; delay waits before acting; action close closes
// the connection without a reply, garbage sends bytes (HEX, else a few bytes
// that are no frame) and closes. A tag without any entry is answered with tag
// 4 and no content.
// callback: when a request of the selector carries a post (or a post list,
// whose first post counts), the peer waits delay ms after its reply, connects
// from address from (any loopback address unless given) to the post's port on
// address to (127.0.0.1 unless given) and sends a message with tag (1101
// unless given) and content (the received post unless given); it reads the
// reply.
//
// Log: one block per request, in the order received, flushed at once (before
// the reply goes out), and one per callback once it is done:
//   request seq=N port=P listener=I tag=T user=U domain=D mac=M
//           content_type=C version=V velt_domain=VD velt_region=VR peer=A
//           action=reply|close|garbage reply_tag=R xml_bytes=X
//   callback seq=N to=A:P from=A tag=T sent=0|1 reply_tag=R xml_bytes=X
// (each on one line), then X bytes of the content's XML pack document (its
// last byte a line end; 0 bytes when there was no content), then a line
// "end". Values are written with "%", blanks, "=", control bytes and bytes
// of 0x7f and above as %XX. A request that cannot be read has tag=-1 and
// error=N (the connection's error number) and no envelope fields.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/zt_address.h"
#include "foundation/zt_log.h"
#include "foundation/zt_pack.h"
#include "platform/zt_socket.h"
#include "records/zt_event.h"
#include "transport/zt_connection.h"
#include "transport/zt_factory.h"
#include "transport/zt_message.h"
#include "transport/zt_server.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kMaxPorts = 16;
constexpr int kMaxLifetimeSeconds = 3600;
constexpr int kDefaultLifetimeSeconds = 60;
constexpr int kRefused = 4;
constexpr int kPostCallbackTag = 1101;
constexpr int kConnectionTimeoutMs = 5000;
constexpr int kMaxDelayMs = 600000;
constexpr int64_t kMaxScriptBytes = 1 << 20;
constexpr int64_t kMaxContentBytes = int64_t(1) << 30;
constexpr uint32_t kLoopbackNet = 0x7F000000;
constexpr uint32_t kLoopbackOne = 0x7F000001;

const char kUsage[] =
    "usage: zt_scripted_peer [options] SCRIPT\n"
    "  --address A        listen on A (127.x.y.z only; 127.0.0.1 unless given)\n"
    "  --port P           listen on port P (0: the system chooses); repeat for more\n"
    "  --ports N          listen on N ports chosen by the system (1 to 16)\n"
    "  --log FILE         write every request to FILE\n"
    "  --max-requests N   exit after N requests\n"
    "  --lifetime S       exit after S seconds (60 unless given, at most 3600)\n"
    "  --exit-on-eof      exit when standard input ends\n"
    "  --help             this text\n"
    "Script lines:\n"
    "  reply SELECTOR [tag=N] [content=FILE] [type=N] [version=N] [mac=TEXT]\n"
    "                 [delay=MS] [action=reply|close|garbage] [bytes=HEX]\n"
    "  callback SELECTOR [tag=N] [content=FILE] [delay=MS] [from=A] [to=A]\n"
    "SELECTOR: a request tag or \"default\", optionally followed by @I (the I-th port).\n"
    "The first output line is the listening ports; the comment at the top of the\n"
    "source tells the script and log formats in full.\n";

std::atomic<bool> stopRequested{false};

void onSignal(int) { stopRequested.store(true); }

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "zt_scripted_peer: %s\n", text.c_str());
  std::exit(2);
}

bool parseInt(const std::string& text, long lo, long hi, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

int intOption(const std::string& name, const std::string& text, long lo, long hi) {
  int v = 0;
  if (!parseInt(text, lo, hi, v)) fail("bad value for " + name + ": " + text);
  return v;
}

// A dotted quad inside 127.0.0.0/8, or false.
bool parseLoopback(const std::string& text, uint32_t& out) {
  ZtString s(text.c_str());
  if (!ZtAddress::isDottedQuad(s)) return false;
  ZtAddress a(s);
  if ((a.value() & 0xFF000000u) != kLoopbackNet) return false;
  out = a.value();
  return true;
}

uint32_t loopbackOption(const std::string& name, const std::string& text) {
  uint32_t v = 0;
  if (!parseLoopback(text, v)) fail(name + " must be an address in 127.0.0.0/8: " + text);
  return v;
}

std::string addressText(uint32_t a) { return ZtAddress(a).toString().c_str(); }

std::string readFileOrFail(const std::string& path, int64_t limit) {
  std::ifstream f(path, std::ios::binary);
  if (!f) fail("cannot read " + path);
  std::string text;
  char chunk[65536];
  while (f.read(chunk, sizeof chunk) || f.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(f.gcount()));
    if (static_cast<int64_t>(text.size()) > limit) fail(path + " is too large");
  }
  return text;
}

Bytes parseHex(const std::string& text) {
  if (text.size() % 2 != 0) fail("bytes must be pairs of hex digits: " + text);
  Bytes out;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
      fail("bad hex digits: " + text);
    out.push_back(static_cast<uint8_t>(std::strtol(pair, nullptr, 16)));
  }
  return out;
}

// ---- records read from XML files ----

// Type names of the creatable records, for reading a document by its
// <object type = '...'> line.
class TypeNames {
 public:
  int idOf(const std::string& name) {
    if (ids_.empty()) build();
    auto it = ids_.find(name);
    return it == ids_.end() ? 0 : it->second;
  }

 private:
  void build() {
    // The factory logs every id it does not create; that is no news here.
    ZtDebug::instance().setPath("/dev/null", 0);
    for (int id = 1; id <= 200; ++id) {
      std::unique_ptr<ZtPack> r(createPackObject(id));
      if (r) ids_.emplace(r->typeName(), id);
    }
    ZtDebug::instance().setPath("/dev/stderr", 0);
  }
  std::map<std::string, int> ids_;
};

// Each content file is read once, however many entries name it.
class Contents {
 public:
  explicit Contents(std::string folder) : folder_(std::move(folder)) {}

  const ZtPack* get(const std::string& name) {
    auto it = records_.find(name);
    if (it != records_.end()) return it->second.get();
    std::string path = name[0] == '/' ? name : folder_ + "/" + name;
    std::string text = readFileOrFail(path, kMaxContentBytes);
    std::string marker = "<object type = '";
    size_t at = text.find(marker);
    size_t end = at == std::string::npos ? at : text.find('\'', at + marker.size());
    if (end == std::string::npos) fail(path + " is no XML pack document");
    std::string type = text.substr(at + marker.size(), end - at - marker.size());
    int id = names_.idOf(type);
    std::unique_ptr<ZtPack> record(id ? createPackObject(id) : nullptr);
    if (!record) fail(path + ": no record of type '" + type + "'");
    int result = record->fromXml(text.data(), static_cast<int>(text.size()));
    if (result != kZtXmlOk) fail(path + ": the XML document cannot be read (" + std::to_string(result) + ")");
    record->freeBuffer();
    const ZtPack* kept = record.get();
    records_[name] = std::move(record);
    return kept;
  }

 private:
  std::string folder_;
  TypeNames names_;
  std::map<std::string, std::unique_ptr<ZtPack>> records_;
};

// ---- the script ----

enum Action { kReply, kClose, kGarbage };

const char* actionName(Action a) {
  switch (a) {
    case kClose:
      return "close";
    case kGarbage:
      return "garbage";
    default:
      return "reply";
  }
}

struct ReplyEntry {
  int tag = kRefused;
  Action action = kReply;
  int delayMs = 0;
  // What goes out: a whole frame for a reply, the bytes themselves for garbage.
  Bytes wire;
};

struct CallbackEntry {
  int tag = kPostCallbackTag;
  const ZtPack* content = nullptr;
  int delayMs = 0;
  uint32_t from = 0;
  uint32_t to = kLoopbackOne;
};

// "100", "default", "100@1": the tag (-1 for default) and the listener (-1 for any).
struct Selector {
  int tag = -1;
  int listener = -1;
  bool operator<(const Selector& o) const { return tag != o.tag ? tag < o.tag : listener < o.listener; }
};

Selector parseSelector(const std::string& text) {
  Selector s;
  std::string tagText = text;
  size_t at = text.find('@');
  if (at != std::string::npos) {
    tagText = text.substr(0, at);
    s.listener = intOption("port index", text.substr(at + 1), 0, kMaxPorts - 1);
  }
  if (tagText != "default") s.tag = intOption("request tag", tagText, INT32_MIN, INT32_MAX);
  return s;
}

// The envelope's content type is written in place, after the document has been packed.
void overrideContentType(Bytes& doc, int type) {
  struct Finder : ZtPack {
    int offset = -1;
    int total = 0;
    void packBinary(ZtBinWriter&) const override {}
    void unpackBinary(ZtBinReader& r) override {
      if (offset < 0 && r.tag() == 4 && r.kind() == kZtKindInt) offset = total - r.left();
    }
    void packXml(ZtXmlWriter&) const override {}
    void unpackXml(ZtXmlReader&) override {}
  } finder;
  finder.total = static_cast<int>(doc.size());
  finder.unpack(doc.data(), static_cast<int>(doc.size()));
  if (finder.offset < 0 || finder.offset + 4 > finder.total) fail("no content type field to replace");
  writeNetworkInt32(doc.data() + finder.offset, type);
}

Bytes frameOf(const Bytes& doc) {
  int size = 0;
  ZtBytes packed = compressBuffer(doc.data(), static_cast<int>(doc.size()), size);
  if (!packed) fail("cannot compress a reply");
  Bytes frame(9 + static_cast<size_t>(size));
  frame[0] = 0x02;
  writeNetworkInt32(frame.data() + 1, size);
  writeNetworkInt32(frame.data() + 5, static_cast<int32_t>(doc.size()));
  std::copy(packed.get(), packed.get() + size, frame.begin() + 9);
  return frame;
}

Bytes packedMessage(ZtMessage& m) {
  m.pack();
  return Bytes(m.buffer(), m.buffer() + m.bufferLength());
}

class Script {
 public:
  explicit Script(const std::string& path) : contents_(folderOf(path)) {
    std::istringstream in(readFileOrFail(path, kMaxScriptBytes));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::istringstream words(line);
      std::string kind, selector;
      if (!(words >> kind) || kind[0] == '#') continue;
      if (!(words >> selector)) fail("line " + std::to_string(number) + ": no selector");
      std::map<std::string, std::string> keys;
      for (std::string w; words >> w;) {
        size_t eq = w.find('=');
        if (eq == std::string::npos || eq == 0) fail("line " + std::to_string(number) + ": not key=value: " + w);
        keys[w.substr(0, eq)] = w.substr(eq + 1);
      }
      Selector s = parseSelector(selector);
      if (kind == "reply")
        replies_[s].entries.push_back(replyEntry(keys, number));
      else if (kind == "callback")
        callbacks_[s].push_back(callbackEntry(keys, number));
      else
        fail("line " + std::to_string(number) + ": unknown entry " + kind);
    }
    builtIn_.wire = frameOfReply(kRefused, nullptr, 0, ZtMessage::kVersion, std::string(), false);
  }

  // The entry that answers this request; entries of one selector in turn.
  const ReplyEntry& replyFor(int tag, int listener) {
    for (Selector s : {Selector{tag, listener}, Selector{tag, -1}, Selector{-1, listener}, Selector{-1, -1}}) {
      auto it = replies_.find(s);
      if (it == replies_.end()) continue;
      Sequence& q = it->second;
      const ReplyEntry& e = q.entries[q.next];
      if (q.next + 1 < q.entries.size()) ++q.next;
      return e;
    }
    return builtIn_;
  }

  std::vector<const CallbackEntry*> callbacksFor(int tag, int listener) const {
    std::vector<const CallbackEntry*> out;
    for (Selector s : {Selector{tag, listener}, Selector{tag, -1}}) {
      auto it = callbacks_.find(s);
      if (it == callbacks_.end()) continue;
      for (const CallbackEntry& e : it->second) out.push_back(&e);
    }
    return out;
  }

  int highestListener() const {
    int most = -1;
    for (const auto& r : replies_) most = std::max(most, r.first.listener);
    for (const auto& c : callbacks_) most = std::max(most, c.first.listener);
    return most;
  }

 private:
  struct Sequence {
    std::vector<ReplyEntry> entries;
    size_t next = 0;
  };

  static std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
  }

  static void onlyKeys(const std::map<std::string, std::string>& keys, std::initializer_list<const char*> known,
                       int line) {
    for (const auto& k : keys) {
      bool ok = false;
      for (const char* n : known) ok = ok || k.first == n;
      if (!ok) fail("line " + std::to_string(line) + ": unknown key " + k.first);
    }
  }

  static int intKey(const std::map<std::string, std::string>& keys, const char* name, int otherwise, long lo,
                    long hi) {
    auto it = keys.find(name);
    return it == keys.end() ? otherwise : intOption(name, it->second, lo, hi);
  }

  Bytes frameOfReply(int tag, const ZtPack* content, int type, int version, const std::string& mac, bool typeGiven) {
    ZtMessage reply(tag);
    // The record stays with the content cache; the message only borrows it.
    if (content) reply.lendContent(const_cast<ZtPack*>(content));
    reply.setVersion(version);
    if (!mac.empty()) reply.setMacAddress(ZtMacAddress(ZtString(mac.c_str())));
    Bytes doc = packedMessage(reply);
    reply.setContent(nullptr);
    if (typeGiven) overrideContentType(doc, type);
    return frameOf(doc);
  }

  ReplyEntry replyEntry(const std::map<std::string, std::string>& keys, int line) {
    onlyKeys(keys, {"tag", "content", "type", "version", "mac", "delay", "action", "bytes"}, line);
    ReplyEntry e;
    e.tag = intKey(keys, "tag", kRefused, INT32_MIN, INT32_MAX);
    e.delayMs = intKey(keys, "delay", 0, 0, kMaxDelayMs);
    auto action = keys.find("action");
    if (action != keys.end()) {
      if (action->second == "close")
        e.action = kClose;
      else if (action->second == "garbage")
        e.action = kGarbage;
      else if (action->second != "reply")
        fail("line " + std::to_string(line) + ": unknown action " + action->second);
    }
    if (e.action == kGarbage) {
      auto bytes = keys.find("bytes");
      static const char kNoFrame[] = "\x03not a frame";
      e.wire = bytes != keys.end() ? parseHex(bytes->second) : Bytes(kNoFrame, kNoFrame + sizeof kNoFrame - 1);
      if (e.wire.empty()) fail("line " + std::to_string(line) + ": no garbage bytes");
      return e;
    }
    if (e.action == kClose) return e;
    auto content = keys.find("content");
    const ZtPack* record = content != keys.end() ? contents_.get(content->second) : nullptr;
    auto mac = keys.find("mac");
    e.wire = frameOfReply(e.tag, record, intKey(keys, "type", 0, INT32_MIN, INT32_MAX),
                          intKey(keys, "version", ZtMessage::kVersion, INT32_MIN, INT32_MAX),
                          mac != keys.end() ? mac->second : std::string(), keys.count("type") != 0);
    return e;
  }

  CallbackEntry callbackEntry(const std::map<std::string, std::string>& keys, int line) {
    onlyKeys(keys, {"tag", "content", "delay", "from", "to"}, line);
    CallbackEntry e;
    e.tag = intKey(keys, "tag", kPostCallbackTag, INT32_MIN, INT32_MAX);
    e.delayMs = intKey(keys, "delay", 0, 0, kMaxDelayMs);
    auto content = keys.find("content");
    if (content != keys.end()) e.content = contents_.get(content->second);
    auto from = keys.find("from");
    if (from != keys.end()) e.from = loopbackOption("from", from->second);
    auto to = keys.find("to");
    if (to != keys.end()) e.to = loopbackOption("to", to->second);
    return e;
  }

  Contents contents_;
  std::map<Selector, Sequence> replies_;
  std::map<Selector, std::vector<CallbackEntry>> callbacks_;
  ReplyEntry builtIn_;
};

// ---- the log ----

std::string escaped(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7F || c == '%' || c == '=') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string escaped(const ZtString& s) { return escaped(std::string(s.c_str(), static_cast<size_t>(s.length()))); }

class Log {
 public:
  explicit Log(const std::string& path) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) fail("cannot write " + path);
  }
  ~Log() {
    if (file_) std::fclose(file_);
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // header: the words after the kind; content: the record whose XML follows,
  // or none (its buffer is used for the text).
  void write(const char* kind, const std::string& header, ZtPack* content) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++seq_;
    if (!file_) return;
    std::string xml;
    if (content) {
      content->toXml();
      xml.assign(reinterpret_cast<const char*>(content->buffer()), static_cast<size_t>(content->bufferLength()));
      xml += '\n';
      content->freeBuffer();
    }
    std::fprintf(file_, "%s seq=%d %s xml_bytes=%zu\n", kind, seq_, header.c_str(), xml.size());
    std::fwrite(xml.data(), 1, xml.size(), file_);
    std::fputs("end\n", file_);
    std::fflush(file_);
  }

 private:
  std::mutex mutex_;
  FILE* file_ = nullptr;
  int seq_ = 0;
};

// ---- serving ----

// Sleeps in short steps so that a stop ends a long delay too.
void pause(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopRequested.load()) {
    auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  }
}

// The post a request carries: its content itself, or a post list's first post.
const ZtPost* postOf(const ZtMessage& request) {
  const ZtPack* c = request.content();
  if (!c) return nullptr;
  if (const ZtPost* p = dynamic_cast<const ZtPost*>(c)) return p;
  const ZtPostList* list = dynamic_cast<const ZtPostList*>(c);
  return list && list->count() > 0 ? list->at(0) : nullptr;
}

class Callbacks {
 public:
  explicit Callbacks(Log& log) : log_(log) {}
  ~Callbacks() {
    for (std::thread& t : threads_) t.join();
  }

  void start(const CallbackEntry& e, const ZtPost& post) {
    ZtMessage m(e.tag);
    ZtPost echo(post);
    m.lendContent(e.content ? const_cast<ZtPack*>(e.content) : &echo);
    Bytes doc = packedMessage(m);
    m.setContent(nullptr);
    int port = post.port();
    CallbackEntry entry = e;
    threads_.emplace_back([this, entry, port, doc] { run(entry, port, doc); });
  }

 private:
  void run(const CallbackEntry& e, int port, const Bytes& doc) {
    pause(e.delayMs);
    std::string header = "to=" + addressText(e.to) + ":" + std::to_string(port) +
                         " from=" + (e.from ? addressText(e.from) : std::string("any")) + " tag=" + std::to_string(e.tag);
    int sent = 0;
    int replyTag = -1;
    int fd = port > 0 && port <= 65535 && !stopRequested.load() ? ztOpenTcpSocket() : -1;
    if (fd >= 0 && (e.from == 0 || ztBindSocket(fd, e.from, 0)) &&
        ztConnectSocket(fd, e.to, port, kConnectionTimeoutMs)) {
      ZtConnection c(fd, kZtTcp);
      fd = -1;
      c.setTimeout(kConnectionTimeoutMs);
      if (c.send(doc.data(), static_cast<int>(doc.size())) > 0) {
        sent = 1;
        int length = 0;
        ZtBytes data = c.receive(length);
        ZtMessage reply;
        if (data && reply.unpack(data.get(), length) == kZtUnpackOk) replyTag = reply.tag();
      }
    }
    if (fd >= 0) ztCloseSocket(fd);
    log_.write("callback", header + " sent=" + std::to_string(sent) + " reply_tag=" + std::to_string(replyTag),
               nullptr);
  }

  Log& log_;
  std::vector<std::thread> threads_;
};

struct Options {
  uint32_t address = kLoopbackOne;
  std::vector<int> ports;
  std::string log;
  int maxRequests = 0;
  int lifetime = kDefaultLifetimeSeconds;
  bool exitOnEof = false;
  std::string script;
};

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a == "--address") {
      o.address = loopbackOption("--address", value());
    } else if (a == "--port") {
      o.ports.push_back(intOption(a, value(), 0, 65535));
    } else if (a == "--ports") {
      o.ports.assign(static_cast<size_t>(intOption(a, value(), 1, kMaxPorts)), 0);
    } else if (a == "--log") {
      o.log = value();
    } else if (a == "--max-requests") {
      o.maxRequests = intOption(a, value(), 1, INT32_MAX);
    } else if (a == "--lifetime") {
      o.lifetime = intOption(a, value(), 1, kMaxLifetimeSeconds);
    } else if (a == "--exit-on-eof") {
      o.exitOnEof = true;
    } else if (!a.empty() && a[0] == '-') {
      fail("unknown option " + a + "\n" + kUsage);
    } else if (o.script.empty()) {
      o.script = a;
    } else {
      fail("more than one script given");
    }
  }
  if (o.script.empty()) fail(std::string("no script given\n") + kUsage);
  if (o.ports.empty()) o.ports.push_back(0);
  if (static_cast<int>(o.ports.size()) > kMaxPorts) fail("too many ports");
  return o;
}

// True once standard input has ended (looked at without waiting).
bool inputEnded() {
  pollfd p{0, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char buf[256];
  ssize_t n = ::read(0, buf, sizeof buf);
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

std::string envelopeHeader(const ZtMessage& m) {
  return "tag=" + std::to_string(m.tag()) + " user=" + escaped(m.user()) + " domain=" + escaped(m.domain()) +
         " mac=" + escaped(m.macAddress().text()) + " content_type=" + std::to_string(m.contentType()) +
         " version=" + std::to_string(m.version()) + " velt_domain=" + escaped(m.veltDomain()) +
         " velt_region=" + escaped(m.veltRegion());
}

class Peer {
 public:
  Peer(const Options& o, Script& script, Log& log) : options_(o), script_(script), log_(log), callbacks_(log) {}

  bool listen() {
    server_.setTimeout(kConnectionTimeoutMs);
    for (int p : options_.ports) {
      if (server_.listen(kZtTcp, p, ZtAddress(options_.address)) < 0) {
        std::fprintf(stderr, "zt_scripted_peer: cannot listen on %s:%d: %s\n", addressText(options_.address).c_str(),
                     p, server_.error().message().c_str());
        return false;
      }
    }
    return true;
  }

  void printPorts() const {
    std::string line;
    for (int i = 0; i < server_.count(); ++i) line += (i ? " " : "") + std::to_string(server_.port(i));
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  void run() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.lifetime);
    int served = 0;
    while (!stopRequested.load() && std::chrono::steady_clock::now() < deadline &&
           (options_.maxRequests == 0 || served < options_.maxRequests)) {
      if (options_.exitOnEof && inputEnded()) break;
      bool failed = false;
      std::unique_ptr<ZtConnection> c = server_.accept(100, &failed);
      if (failed) pause(100);
      if (!c) continue;
      serve(*c);
      ++served;
    }
  }

 private:
  int listenerOf(const ZtConnection& c) const {
    int port = ztSocketPort(c.socket());
    for (int i = 0; i < server_.count(); ++i)
      if (server_.port(i) == port) return i;
    return -1;
  }

  void serve(ZtConnection& c) {
    const int listener = listenerOf(c);
    std::string where = "port=" + std::to_string(server_.port(listener)) + " listener=" + std::to_string(listener);
    std::string peer = " peer=" + addressText(c.remoteAddress().value());
    int length = 0;
    ZtBytes data = c.receive(length);
    ZtMessage request;
    request.setVersion(ZtDaemon::kPresetVersion);
    if (!data || request.unpack(data.get(), length) != kZtUnpackOk) {
      int error = data ? 3055 : c.error().number();
      log_.write("request", where + " tag=-1 error=" + std::to_string(error) + peer, nullptr);
      return;
    }
    data.reset();
    const ReplyEntry& e = script_.replyFor(request.tag(), listener);
    log_.write("request",
               where + " " + envelopeHeader(request) + peer + " action=" + actionName(e.action) +
                   " reply_tag=" + (e.action == kReply ? std::to_string(e.tag) : std::string("-1")),
               request.content());
    pause(e.delayMs);
    if (e.action != kClose) c.sendRawTcp(e.wire.data(), static_cast<int>(e.wire.size()));
    c.close();
    const ZtPost* post = postOf(request);
    if (post)
      for (const CallbackEntry* cb : script_.callbacksFor(request.tag(), listener)) callbacks_.start(*cb, *post);
  }

  const Options& options_;
  Script& script_;
  Log& log_;
  ZtServer server_;
  Callbacks callbacks_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options = parseOptions(argc, argv);
  ZtDebug::instance().setPath("/dev/stderr", 0);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Script script(options.script);
  if (script.highestListener() >= static_cast<int>(options.ports.size()))
    fail("the script names port " + std::to_string(script.highestListener()) + " of " +
         std::to_string(options.ports.size()));
  Log log(options.log);
  Peer peer(options, script, log);
  if (!peer.listen()) return 1;
  peer.printPorts();
  peer.run();
  return 0;
}
