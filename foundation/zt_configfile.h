#pragma once

#include <vector>

#include "foundation/zt_base.h"
#include "foundation/zt_config.h"
#include "foundation/zt_list.h"
#include "foundation/zt_string.h"

// A sectioned configuration file: bracketed headers naming one or more
// sections (ranges expand: [shot[1-3]]), parents copied in after a ":", keys
// addressed to another section with "section . key", keys of every token up
// to the "=" of their line (X:\proj, \\server\share), quoted and braced
// values, and $name / ${section.key} references resolved once all lines
// were read. What one parse stores is bounded by ZtSettingBudget.
class ZtConfigFile : public ZtBase {
 public:
  // Most sections one file may hold; a header or setting that would create
  // more is refused.
  static constexpr int kMaxSections = 100000;
  // Most bytes that resolving references may add in one parse; references
  // past it are kept as written.
  static constexpr int64_t kMaxResolvedBytes = int64_t(64) << 20;

  ZtConfigFile() : defaultSection_("default") {}
  // Reads the whole file and parses it; a file that cannot be read gives no sections.
  ZtConfigFile(const ZtString& path, const ZtString& defaultSection);
  ZtConfigFile(const ZtConfigFile&) = delete;
  ZtConfigFile& operator=(const ZtConfigFile&) = delete;

  int typeId() const override { return 80; }

  // The section that settings before the first header go to.
  void setDefaultSection(const ZtString& name) { defaultSection_ = name; }
  const ZtString& defaultSection() const { return defaultSection_; }

  // Adds the text's sections and settings, then resolves references in every
  // section. False when reading stopped early: a header was refused, a
  // statement could not be read, or the settings would pass the bounds of
  // ZtSettingBudget. The error is written to the error stream (with the line
  // for a statement); what came before it stays.
  bool parse(const ZtString& text);

  ZtConfig* getSection(const ZtString& name) const { return sections_.find(name); }
  // Appends the section names in the order the sections were created.
  void sectionNames(ZtStringList& out) const;
  int sectionCount() const { return sections_.count(); }

  enum TokenKind { kWord, kBlock, kQuote, kQuoted, kLineBreak, kSymbol };
  struct Token {
    TokenKind kind;
    ZtString text;
    int offset;  // where the token starts in the printable text
  };
  // Words, blocks ({...}), quoted strings (a quote token, the contents, a
  // quote token), line breaks and the one-byte symbols : [ ] = } and backslash.
  static void tokenize(const ZtString& text, std::vector<Token>& out);

 private:
  // tokenize() of a text already reduced to its printable bytes.
  static void tokenizePrintable(const ZtString& printable, std::vector<Token>& out);
  // The section, created (empty, named) when missing; null past kMaxSections.
  ZtConfig* section(const ZtString& name);
  void resolveReferences();

  ZtConfigHash sections_;
  std::vector<ZtConfig*> order_;  // creation order; the table owns them
  ZtString defaultSection_;
};
