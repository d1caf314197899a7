// A short tour of what the library does so far: a record with a nested
// record, a list and a hash, packed in both forms and read back.
#include <cstdio>

#include "foundation/zt_error.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"

namespace {

class Shot : public ZtPack {
  ZT_RECORD(ZtPack, 9001, "shot")
  template <class F>
  void fields(F& f) {
    f(1, "name", name);
    f(2, "frames", frames);
    f(3, "tags", tags);
    f(4, "counts", counts);
    f(5, "status", status);
  }
  ZtString name;
  int frames = 0;
  ZtStringList tags;
  ZtIntHash counts;
  ZtError status;
};

void hexdump(const uint8_t* p, int n) {
  for (int i = 0; i < n; ++i) std::printf("%02x%s", p[i], (i % 16 == 15) ? "\n" : " ");
  std::printf("\n");
}

}  // namespace

int main() {
  Shot shot;
  shot.name = "sq010_sh020 <comp>";
  shot.frames = 240;
  shot.tags.append(new ZtString("lighting"));
  shot.tags.append(new ZtString("final"));
  shot.counts.insertKeyCopy(12, "retries");
  shot.status.setNumber(3065);
  shot.status.setValue("SIZE", "1048576");

  shot.pack();
  std::printf("binary form, %d bytes:\n", shot.bufferLength());
  hexdump(shot.buffer(), shot.bufferLength());

  Shot back;
  int rc = back.unpack(shot.buffer(), shot.bufferLength());
  std::printf("unpack result %d: name \"%s\", %d frames, %d tags (%s), retries %d\n", rc, back.name.c_str(),
              back.frames, back.tags.count(), back.tags.join(", ").c_str(), back.counts.find("retries"));
  std::printf("status text: %s\n\n", back.status.message().c_str());

  shot.toXml();
  std::printf("XML form:\n%.*s\n\n", shot.bufferLength(), reinterpret_cast<const char*>(shot.buffer()));
  Shot fromXml;
  rc = fromXml.fromXml(reinterpret_cast<const char*>(shot.buffer()), shot.bufferLength());
  std::printf("fromXml result %d: name \"%s\", %d frames, %d tags\n", rc, fromXml.name.c_str(), fromXml.frames,
              fromXml.tags.count());
  return 0;
}
