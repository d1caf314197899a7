#include "foundation/zt_defaults.h"

#include <cstdlib>

#include "foundation/zt_path.h"
#include "platform/zt_folders.h"
#include "platform/zt_user.h"

namespace {

ZtString join(const ZtString& a, const char* b) {
  ZtString s(a);
  s.append(b);
  return s;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

ZtString deploymentKey() {
  ZtString key;
  key.setWipe(true);
  const char* v = std::getenv(kZtDeploymentKeyVariable);
  if (!v) return key;
  int n = 0;
  for (; v[n] && n <= 64; ++n)
    if (!isHexDigit(v[n])) return key;
  if (n != 64) return key;
  key.setText(v);
  return key;
}

bool usesTemp(int key) { return key == 32 || key == 304 || key == 406; }

}  // namespace

ZtString defaultStringFrom(int key, const ZtDefaultFolders& f) {
  const ZtString& conf = f.currentLayout ? f.config : f.system;
  const ZtString& data = f.currentLayout ? f.data : f.install;
  const ZtString& install = f.install;
  switch (key) {
    case -1:
      return conf;
    case 0:
      return kZtInstallDirAtLoad;
    case 1:
    case 101:
    case 301:
    case 401:
    case 501:
    case 601:
    case 801:
      return join(conf, "/zt.conf");
    case 3:
    case 104:
      return "/";
    case 7:
      return "passive";
    case 8:
    case 9:
      return join(data, "/logs");
    case 12:
      return join(data, "/logs/manifestlog");
    case 13:
      return join(data, "/logs/supelog");
    case 16:
    case 33:
      return "Internal";
    case 17:
      return "cluster";
    case 19:
      return join(conf, "/ztwrk.conf");
    case 20:
      return "open";
    case 21:
      return "enabled";
    case 30:
      return join(data, "/logs/supe.jnl");
    case 32:
    case 304:
    case 406:
      return f.temp;
    case 34:
      return "none";
    case 35:
      return join(data, "/logs/supervisorpid");
    case 37:
    case 124:
      return join(conf, "/ztsslcert.pem");
    case 38:
    case 125:
      return join(conf, "/ztsslkey.pem");
    case 47:
      return join(install, "/public");
    case 49:
      return join(install, "/html");
    case 55:
      return join(data, "/data");
    case 102:
      return join(install, "/sbin/proxy.exe");
    case 103:
      return join(data, "/logs/worker.jnl");
    case 109:
      return "proxy";
    case 111:
      return f.currentLayout ? join(data, "/logs") : join(f.system, "/Temp");
    case 112:
    case 302:
    case 402: {
      ZtString parent = ZtPath::parent(install);
      ZtString other = parent.replaceAll("C:\\Program Files", "C:\\Program Files (x86)");
      ZtString s = join(install, "/types;");
      s += parent;
      s.append("jobtypes;");
      s += other;
      s.append("jobtypes");
      return s;
    }
    case 114:
      return join(data, "/logs/workerlog");
    case 117:
      return "remote";
    case 122:
      return join(data, "/logs/workerpid");
    case 123:
      return "local,supervisor";
    case 129:
      return "veltproxy";
    case 130:
      return "\\";
    case 201:
      return "/src/api/perl/zt";
    case 202:
      return f.deploymentKey;
    case 403:
      return join(install, "/lib/gui/icons");
    case 404:
      return join(install, "/lib/gui/html");
    case 405:
      return join(install, "/docs");
    case 407:
      return join(install, "/lib/gui/pr");
    case 408:
      return join(install, "/lib/wizard");
    case 503:
      return "localhost";
    case 505:
      return "root";
    case 506:
      return "velt";
    case 605:
      return join(install, "/etc/job.mail");
    case 606:
      return join(install, "/etc/subjob.mail");
    case 607:
      return join(install, "/etc/work.mail");
    case 609:
      return join(install, "/etc/report.mail");
    case 611:
      return "velt";
    case 612:
      return join(install, "/etc/notification.mail");
    case 1001:
      return join(f.system, "/zt.conf");
    case 1002:
      if (!f.currentLayout) return join(conf, "/zt.conf");
      // Without a home there is no per-user copy to point at.
      return f.localData.empty() ? ZtString() : join(f.localData, "/VirtualStore/Windows/zt.conf");
    default:
      return ZtString();
  }
}

ZtString defaultString(int key) {
  ZtDefaultFolders f;
  f.system = ztSystemFolder().c_str();
  f.currentLayout = ztCurrentLayout();
  f.config = ztConfigFolder().c_str();
  f.data = ztDataFolder().c_str();
  if (usesTemp(key)) f.temp = ztPrivateTempFolder().c_str();
  if (key == 1002 && f.currentLayout) f.localData = ztLocalDataFolder().c_str();
  // Key 0 is what the installation directory is built from at load, so it
  // must not read that directory.
  if (key != 0) f.install = ztInstallDir();
  if (key == 202) f.deploymentKey = deploymentKey();
  return defaultStringFrom(key, f);
}

int defaultInt(int key) {
  switch (key) {
    case 2: return 9999;
    case 4: return 100;
    case 5: return 256;
    case 6: return 64;
    case 10: return 50001;
    case 11: return 127;
    case 15: return 600;
    case 22: return 121;
    case 23: return 360;
    case 24: return 7174;
    case 25: return 720;
    case 29: return 8;
    case 31: return 9999;
    case 36: return 1200;
    case 39: return 8;
    case 40: return 86400;
    case 41: return 16;
    case 42: return 45;
    case 43: return 600;
    case 44: return 0x80000;
    case 46: return 600;
    case 48: return 44444;
    case 49: return 50002;
    case 50: return 0x80000;
    case 52: return 10;
    case 53: return 0x500000;
    case 54: return 0x081FFFF3;
    case 56: return -4097;
    case 58: return -1;
    case 60: return -1;
    case 71: return 1;
    case 73: return 1;
    case 105: return 500;
    case 106: return 512;
    case 110: return 1800;
    case 113: return 50011;
    case 116: return 43200;
    case 118: return 10;
    case 119: return 28;
    case 120: return 120;
    case 126: return 32;
    case 127: return 256;
    case 128: return 4;
    case 131: return 0x80000;
    case 132: return 30;
    case 133: return 1;
    case 134: return 30;
    case 305: return 8;
    case 306: return 600000;
    case 504: return 3300;
    case 507: return 1;
    case 604: return 25;
    case 610: return 144;
    case 701: return 50002;
    case 802: return 3;
    case 803: return 5;
    default: return 0;
  }
}

ZtString ztUserCacheFile(int folderKey, const char* prefix) {
  ZtString folder = defaultString(folderKey);
  if (folder.empty()) return ZtString();
  std::string user = ztLogonUserName();
  if (user.empty() || user.find('/') != std::string::npos)
    return ZtString();
  ZtString path(folder);
  path.appendChar('/');
  path.append(prefix ? prefix : "");
  path.appendBytes(user.data(), static_cast<int>(user.size()));
  path.append(".tmp");
  return path;
}
