// Reference counting across the engine boundary.
//
// The engine's rules: a record passed to a function or returned from one
// carries one reference for the receiver, who releases it when done. That
// holds both ways: for records the engine hands us (browser, frame, request,
// callback...) and for records we hand it (app, client, handlers).
#pragma once

#include <atomic>
#include <cstring>
#include <utility>

#include "engine/cef_capi.h"

// Base of every object the viewer hands to the engine. The engine record
// sits first in a plain block, followed by a pointer back to the C++ object,
// so the engine's pointer leads back to us without relying on the layout of
// a polymorphic class. The count is atomic: the engine adds and releases
// references from its own threads.
template <typename Struct>
class CefObject {
 public:
  CefObject(const CefObject&) = delete;
  CefObject& operator=(const CefObject&) = delete;

  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Returns true when this was the last reference and the object is gone.
  bool Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return true;
    }
    return false;
  }
  bool HasOneRef() const { return refs_.load(std::memory_order_acquire) == 1; }

  // The record, with a new reference for whoever receives it.
  Struct* Pass() {
    AddRef();
    return &glue_.record;
  }
  // The record without a new reference: for the caller's own use only.
  Struct* Record() { return &glue_.record; }

 protected:
  // The creator holds the first reference.
  CefObject() : refs_(1) {
    std::memset(&glue_.record, 0, sizeof(glue_.record));
    glue_.owner = this;
    cef_base_t* base = reinterpret_cast<cef_base_t*>(&glue_.record);
    base->size = sizeof(Struct);
    base->add_ref = &AddRefThunk;
    base->release = &ReleaseThunk;
    base->has_one_ref = &HasOneRefThunk;
  }
  virtual ~CefObject() = default;

  // The C++ object behind a record that one of our objects handed out.
  static CefObject* From(Struct* record) {
    return reinterpret_cast<Glue*>(record)->owner;
  }
  static CefObject* FromBase(cef_base_t* base) {
    return reinterpret_cast<Glue*>(base)->owner;
  }

 private:
  struct Glue {
    Struct record;  // first: the engine's pointer is the block's address
    CefObject* owner;
  };

  static void CEF_CALLBACK AddRefThunk(cef_base_t* self) {
    FromBase(self)->AddRef();
  }
  static int CEF_CALLBACK ReleaseThunk(cef_base_t* self) {
    return FromBase(self)->Release() ? 1 : 0;
  }
  static int CEF_CALLBACK HasOneRefThunk(cef_base_t* self) {
    return FromBase(self)->HasOneRef() ? 1 : 0;
  }

  Glue glue_;
  std::atomic<long> refs_;
};

// A counted reference. Counting raises and lowers the count of a T.
template <typename T, typename Counting>
class CountedPtr {
 public:
  CountedPtr() = default;
  // Takes over a reference the caller already holds: a new object's first
  // one, or one that came with a record (an argument or a result of the
  // engine).
  static CountedPtr Adopt(T* p) {
    CountedPtr r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of our own.
  static CountedPtr Share(T* p) {
    if (p) Counting::AddRef(p);
    return Adopt(p);
  }
  CountedPtr(const CountedPtr& o) : p_(o.p_) {
    if (p_) Counting::AddRef(p_);
  }
  CountedPtr(CountedPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  CountedPtr& operator=(CountedPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~CountedPtr() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) Counting::Release(p);
  }
  // Gives the reference away, to be passed on to the engine.
  T* Detach() { return std::exchange(p_, nullptr); }
  void swap(CountedPtr& o) noexcept { std::swap(p_, o.p_); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// The count of one of our engine-facing objects.
struct ObjectCounting {
  template <typename T>
  static void AddRef(T* p) { p->AddRef(); }
  template <typename T>
  static void Release(T* p) { p->Release(); }
};

// The count of an engine record, kept by the record's base.
struct RecordCounting {
  template <typename Struct>
  static void AddRef(Struct* p) {
    cef_base_t* base = reinterpret_cast<cef_base_t*>(p);
    base->add_ref(base);
  }
  template <typename Struct>
  static void Release(Struct* p) {
    cef_base_t* base = reinterpret_cast<cef_base_t*>(p);
    base->release(base);
  }
};

// A counted reference to one of our engine-facing objects.
template <typename T>
using RefPtr = CountedPtr<T, ObjectCounting>;

// A reference to an engine record: released once, on every path.
template <typename Struct>
using CefPtr = CountedPtr<Struct, RecordCounting>;

// Gives back, at once, the reference that came with a record we do not keep.
template <typename Struct>
void ReleaseRecord(Struct* record) {
  CefPtr<Struct>::Adopt(record).reset();
}

// Runs the body of an engine callback. Nothing may unwind into the engine,
// which calls us through plain C function pointers: any exception ends in
// the callback's safe answer.
template <typename R, typename F>
R GuardCallback(R safe_answer, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return safe_answer;
  }
}

template <typename F>
void GuardCallback(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}
