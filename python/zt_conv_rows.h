#pragma once

// A record's dict declared once: one row per key, giving the step at which
// the key is read from a dict and the step at which it is written into one
// (0: never in that direction), and how its value converts. A key that goes
// one way only shows as a 0 in its row.
//
// The steps are checked when the table is compiled, and the conversions of a
// table are laid out at compile time in step order, so that a table costs no
// more than the same calls written out by hand.

#include <cstddef>
#include <type_traits>
#include <utility>

#include "python/zt_conv.h"

template <class R>
struct ZtPyRow {
  using Record = R;
  // `levels`: how many more generations of nested records the conversion may
  // go down (only job children use it).
  using Read = void (*)(PyObject* dict, ZtPyKey key, R& record, int levels);
  using Write = void (*)(ZtPyDict& out, ZtPyKey key, const R& record, int levels);

  ZtPyKey key;
  int in;
  int out;
  Read read;
  Write write;
  // Whether read and write are there (the compiler cannot compare the
  // address of an inline function with null while it compiles).
  bool reads;
  bool writes;
};

// A row of one of the kinds below, or of a pair of functions of its own.
#define ZT_PY_ROW(key, in, out, ...)                                                               \
  {kKey_##key, in, out, __VA_ARGS__::read, __VA_ARGS__::write, zt_py_rows::given(__VA_ARGS__::read), \
   zt_py_rows::given(__VA_ARGS__::write)}
#define ZT_PY_ROW_FN(key, in, out, read, write) \
  {kKey_##key, in, out, read, write, zt_py_rows::given(read), zt_py_rows::given(write)}

namespace zt_py_rows {

constexpr bool given(std::nullptr_t) { return false; }
template <class F>
constexpr bool given(F*) {
  return true;
}

// Fields handed out by reference serve both directions; writing only looks
// through the reference.
template <class R, class T>
const T& view(const R& r, T& (R::*field)()) {
  return (const_cast<R&>(r).*field)();
}

// What a kind has no use for in one direction.
struct NoRead {
  static constexpr std::nullptr_t read = nullptr;
};

// int: pyObjectToInt on the way in, a Python int out.
template <class R, int (R::*Get)() const, void (R::*Set)(int)>
struct Int {
  static void read(PyObject* d, ZtPyKey k, R& r, int) {
    if (int v; pyReadInt(d, k, v)) (r.*Set)(v);
  }
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setInt(k, (r.*Get)()); }
};

template <class R, auto Get>
struct IntOut : NoRead {
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setInt(k, (r.*Get)()); }
};

// str, read into the field where it stands.
template <class R, ZtString& (R::*Field)()>
struct Text {
  static void read(PyObject* d, ZtPyKey k, R& r, int) { pyReadText(d, k, (r.*Field)()); }
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setText(k, view(r, Field)); }
};

// str, through a getter and a setter (which may convert the text).
template <class R, auto Get, auto Set>
struct TextVia {
  static void read(PyObject* d, ZtPyKey k, R& r, int) {
    if (ZtString t; pyReadText(d, k, t)) (r.*Set)(t);
  }
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setText(k, (r.*Get)()); }
};

template <class R, auto Get>
struct TextOut : NoRead {
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setText(k, (r.*Get)()); }
};

// Any value as pyObjectToString reads it; a str out.
template <class R, ZtString& (R::*Field)()>
struct AnyText {
  static void read(PyObject* d, ZtPyKey k, R& r, int) {
    if (PyObject* v = pyDictGet(d, k)) (r.*Field)() = pyObjectToString(v);
  }
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setText(k, view(r, Field)); }
};

// A status name.
template <class R, ZtStatus& (R::*Field)()>
struct Status {
  static void read(PyObject* d, ZtPyKey k, R& r, int) { pyReadStatus(d, k, (r.*Field)()); }
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setStatus(k, view(r, Field)); }
};

// Unix seconds.
template <class R, ZtTime& (R::*Field)()>
struct Time {
  static void read(PyObject* d, ZtPyKey k, R& r, int) { pyReadTime(d, k, (r.*Field)()); }
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setTime(k, view(r, Field)); }
};

template <class R, auto Get>
struct TimeOut : NoRead {
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setTime(k, (r.*Get)()); }
};

// Any Python value, kept in a text field as package text; None out for an
// empty text.
template <class R, ZtString& (R::*Field)()>
struct Package {
  static void read(PyObject* d, ZtPyKey k, R& r, int) { pyReadPackage(d, k, (r.*Field)()); }
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { o.setPackage(k, view(r, Field)); }
};

// A list of record dicts, written only when the list is not empty.
template <auto ToDict, class List>
void writeRecords(ZtPyDict& o, ZtPyKey k, const List& list) {
  if (!list.empty()) o.set(k, pyListOf(list, [](const auto& item) { return ToDict(&item); }));
}

template <class R, class List, const List& (R::*Get)() const, auto ToDict>
struct RecordsOut : NoRead {
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { writeRecords<ToDict>(o, k, (r.*Get)()); }
};

// The same both ways: on the way in every item of a sequence that converts
// is appended, the others are skipped.
template <class R, class List, List& (R::*Field)(), auto FromDict, auto ToDict>
struct Records {
  static void read(PyObject* d, ZtPyKey k, R& r, int) {
    PyObject* seq = pyDictGet(d, k);
    if (!seq) return;
    List& list = (r.*Field)();
    pyForEachItem(seq, [&](PyObject* item) { ztPyAppend(list, FromDict(item)); });
  }
  static void write(ZtPyDict& o, ZtPyKey k, const R& r, int) { writeRecords<ToDict>(o, k, view(r, Field)); }
};

// --- The steps of a table, checked and put in order when it is compiled.

template <class Row, size_t N>
constexpr int stepCount(const Row (&rows)[N], bool in) {
  int n = 0;
  for (const Row& row : rows) n += (in ? row.in : row.out) > 0;
  return n;
}

// Every step from 1 to the count taken by exactly one row, each row with a
// step having a conversion for it, and no key twice.
template <class Row, size_t N>
constexpr bool stepsSound(const Row (&rows)[N]) {
  for (int pass = 0; pass < 2; ++pass) {
    bool in = pass == 0;
    int count = stepCount(rows, in);
    for (const Row& row : rows) {
      int step = in ? row.in : row.out;
      bool converts = in ? row.reads : row.writes;
      if (step < 0 || step > count || (step > 0 && !converts)) return false;
    }
    for (int step = 1; step <= count; ++step) {
      int taken = 0;
      for (const Row& row : rows) taken += (in ? row.in : row.out) == step;
      if (taken != 1) return false;
    }
  }
  for (size_t i = 0; i < N; ++i)
    for (size_t j = i + 1; j < N; ++j)
      if (rows[i].key == rows[j].key) return false;
  return true;
}

template <int M>
struct StepOrder {
  size_t row[M > 0 ? M : 1];
};

template <int M, class Row, size_t N>
constexpr StepOrder<M> stepOrder(const Row (&rows)[N], bool in) {
  StepOrder<M> order{};
  for (size_t i = 0; i < N; ++i)
    if (int step = in ? rows[i].in : rows[i].out; step > 0) order.row[step - 1] = i;
  return order;
}

}  // namespace zt_py_rows

// Reads and writes the keys of a table in their steps.
template <const auto& Rows>
class ZtPyTable {
  using Row = std::remove_cv_t<std::remove_reference_t<decltype(Rows[0])>>;
  using R = typename Row::Record;
  static_assert(zt_py_rows::stepsSound(Rows), "a table's steps must run 1, 2, ... in each direction, once each");
  static constexpr int kKeysIn = zt_py_rows::stepCount(Rows, true);

 public:
  // The number of keys written.
  static constexpr int kKeysOut = zt_py_rows::stepCount(Rows, false);

  static void read(PyObject* dict, R& record, int levels = 0) {
    readSteps(dict, record, levels, std::make_index_sequence<kKeysIn>());
  }
  static void write(ZtPyDict& out, const R& record, int levels = 0) {
    writeSteps(out, record, levels, std::make_index_sequence<kKeysOut>());
  }

 private:
  static constexpr auto kInOrder = zt_py_rows::stepOrder<kKeysIn>(Rows, true);
  static constexpr auto kOutOrder = zt_py_rows::stepOrder<kKeysOut>(Rows, false);

  template <size_t K>
  static void readRow(PyObject* dict, R& record, int levels) {
    constexpr Row row = Rows[K];
    row.read(dict, row.key, record, levels);
  }
  template <size_t K>
  static void writeRow(ZtPyDict& out, const R& record, int levels) {
    constexpr Row row = Rows[K];
    row.write(out, row.key, record, levels);
  }
  template <size_t... I>
  static void readSteps(PyObject* dict, R& record, int levels, std::index_sequence<I...>) {
    (readRow<kInOrder.row[I]>(dict, record, levels), ...);
  }
  template <size_t... I>
  static void writeSteps(ZtPyDict& out, const R& record, int levels, std::index_sequence<I...>) {
    (writeRow<kOutOrder.row[I]>(out, record, levels), ...);
  }
};
