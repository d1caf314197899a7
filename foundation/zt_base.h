#pragma once

// Root of the library's classes.
class ZtBase {
 public:
  virtual ~ZtBase() = default;
  virtual int typeId() const = 0;
};
