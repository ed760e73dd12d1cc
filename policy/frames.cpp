#include "policy/frames.h"

#include "base/address.h"

AddressKind KindOfAddress(const std::wstring& url) {
  if (url.empty()) return AddressKind::kInherit;
  if (IsDrivePath(url)) return AddressKind::kLocal;
  const std::wstring scheme = SchemeOf(url);
  if (scheme == L"file" || scheme == kLocalScheme) return AddressKind::kLocal;
  if (scheme == L"data") return AddressKind::kInherit;
  if (scheme == L"about") {
    // The document of about:blank and about:srcdoc is made by whoever made
    // the frame; a query or fragment changes nothing of that.
    const std::wstring rest = AsciiLower(ResourcePart(AfterScheme(url)));
    return rest == L"blank" || rest == L"srcdoc" ? AddressKind::kInherit : AddressKind::kOther;
  }
  if (scheme == L"blob") {
    // blob:<origin>/<id>: the origin that made it decides. An opaque origin
    // (blob:null/...) tells nothing, and an inherited kind cannot stand
    // there.
    // The engine writes the origin's colon escaped: blob:file%3A///...
    std::wstring inner = AfterScheme(url);
    const size_t colon = inner.find(L':');
    const size_t escaped = AsciiLower(inner.substr(0, colon)).find(L"%3a");
    if (escaped != std::wstring::npos) inner.replace(escaped, 3, L":");
    const AddressKind inner_kind = KindOfAddress(inner);
    return inner_kind == AddressKind::kLocal ? AddressKind::kLocal : AddressKind::kOther;
  }
  return AddressKind::kOther;
}

void FrameRegistry::SentTo(int64_t frame_id, const std::wstring& url) {
  const AddressKind kind = KindOfAddress(url);
  std::lock_guard<std::mutex> hold(lock_);
  if (kind == AddressKind::kLocal) {
    sent_local_.insert(frame_id);
    foreign_.erase(frame_id);
  } else {
    sent_local_.erase(frame_id);
  }
  if (kind == AddressKind::kOther) marked_.insert(frame_id);
}

void FrameRegistry::ShowsForeign(int64_t frame_id) {
  std::lock_guard<std::mutex> hold(lock_);
  foreign_.insert(frame_id);
  sent_local_.erase(frame_id);
}

bool FrameRegistry::IsForeign(int64_t frame_id) const {
  std::lock_guard<std::mutex> hold(lock_);
  return foreign_.count(frame_id) != 0;
}

bool FrameRegistry::WasSentToLocal(int64_t frame_id) const {
  std::lock_guard<std::mutex> hold(lock_);
  return sent_local_.count(frame_id) != 0;
}

bool FrameRegistry::IsMarked(int64_t frame_id) const {
  std::lock_guard<std::mutex> hold(lock_);
  return marked_.count(frame_id) != 0;
}

FrameRegistry& Frames() {
  static FrameRegistry registry;
  return registry;
}

void MarkFrameSentTo(int64_t frame_id, const std::wstring& url) { Frames().SentTo(frame_id, url); }

bool ChainIsPublication(const std::vector<FrameLink>& chain, const FrameRegistry& registry) {
  if (chain.empty() || chain.size() > kMaxChain || !chain.back().is_main) return false;
  bool found_local = false;
  for (const FrameLink& link : chain) {
    if (link.id < 0 || registry.IsMarked(link.id) || registry.IsForeign(link.id)) return false;
    switch (KindOfAddress(link.url)) {
      case AddressKind::kOther:
        return false;
      case AddressKind::kLocal:
        found_local = true;
        break;
      case AddressKind::kInherit:
        // A data: page in the main frame has an origin of its own, which
        // nothing of the publication's made.
        if (link.is_main && SchemeOf(link.url) == L"data") return false;
        if (registry.WasSentToLocal(link.id)) found_local = true;
        break;
    }
  }
  return found_local;
}
