#pragma once
// Ownership of an object whose class belongs to a subsystem this layer only sees declared (the
// likelihood analyser, the timetree computer, calibrations, group information, ...). Whoever
// hands the object over also hands the routines that free and copy it, so the run state can own,
// free and deep-copy it without knowing the class.

#include <utility>

#include "core/EOrvaError.h"

namespace orva {

template <class T>
struct TForeignOps {
  void (*Free)(T*) = nullptr;
  T* (*Copy)(const T&) = nullptr;  // nullptr: the object cannot be copied
};

template <class T>
class TForeignOwner {
 public:
  TForeignOwner() = default;
  TForeignOwner(T* Object, TForeignOps<T> Ops) : FPtr(Object), FOps(Ops) {}
  TForeignOwner(const TForeignOwner&) = delete;
  TForeignOwner& operator=(const TForeignOwner&) = delete;
  TForeignOwner(TForeignOwner&& Other) noexcept { *this = std::move(Other); }
  TForeignOwner& operator=(TForeignOwner&& Other) noexcept {
    if (this != &Other) {
      reset();
      FPtr = std::exchange(Other.FPtr, nullptr);
      FOps = Other.FOps;
    }
    return *this;
  }
  ~TForeignOwner() { reset(); }

  T* get() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }
  const TForeignOps<T>& ops() const { return FOps; }
  // Lets go of the object without freeing it (it belongs to someone else again).
  T* release() { return std::exchange(FPtr, nullptr); }
  void reset() {
    if (FPtr && FOps.Free) FOps.Free(FPtr);
    FPtr = nullptr;
  }
  void reset(T* Object, TForeignOps<T> Ops) {
    reset();
    FPtr = Object;
    FOps = Ops;
  }
  // A deep copy made with the object's own copy routine; empty when there is nothing to copy.
  TForeignOwner Clone() const {
    if (!FPtr) return {};
    if (!FOps.Copy) throw EOrvaError("This part of the analysis cannot be copied.");
    return TForeignOwner(FOps.Copy(*FPtr), FOps);
  }

 private:
  T* FPtr = nullptr;
  TForeignOps<T> FOps;
};

}  // namespace orva
