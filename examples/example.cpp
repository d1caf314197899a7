// A short tour of what the library does so far: a record packed in both
// forms and read back, frame ranges, configuration text and path maps.
#include <cstdio>

#include "foundation/zt_config.h"
#include "foundation/zt_configfile.h"
#include "foundation/zt_error.h"
#include "foundation/zt_hash.h"
#include "foundation/zt_list.h"
#include "foundation/zt_path.h"
#include "foundation/zt_pathmap.h"
#include "foundation/zt_range.h"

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

ZT_RECORD_DEFINE(Shot)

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

  // Frame ranges: a text of frames, cut into chunks of at most 10.
  ZtRange range("1-40x2, 100-103");
  ZtStringList chunks;
  range.chunks(10, chunks);
  std::printf("\nframes \"1-40x2, 100-103\": %d frames, chunks: %s\n", range.count(), chunks.join(" | ").c_str());
  ZtStringList shots;
  expandRangePattern(0, "sq010_sh[010-012]", shots);
  std::printf("pattern sq010_sh[010-012]: %s\n", shots.join(", ").c_str());

  // Configuration text: sections with a parent and a reference.
  ZtConfigFile conf;
  conf.parse(
      "[defaults]\n"
      "renderer = arnold\n"
      "threads = 8\n"
      "[shot[1-2]] : defaults\n"
      "output = /proj/$renderer/out\n");
  ZtStringList names;
  conf.sectionNames(names);
  std::printf("\nconfiguration sections: %s\n", names.join(", ").c_str());
  if (const ZtConfig* shot = conf.getSection("shot2"))
    std::printf("shot2: renderer=%s threads=%s output=%s\n", shot->get("renderer").c_str(),
                shot->get("threads").c_str(), shot->get("output").c_str());

  // A path converted through a path map (drive-letter keys are quoted).
  ZtPathMap map;
  map.parse(
      "X:\\proj = /mnt/proj\n"
      "\\ = /\n");
  ZtPath windowsPath("X:\\proj\\sq010\\comp.nk");
  std::printf("\npath %s through the map: %s\n", windowsPath.text().c_str(), windowsPath.map(map).c_str());
  return 0;
}
