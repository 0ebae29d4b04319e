/*
 * Stores each drawing call as one CanvasOp appended to ops, so the vector's order is the paint
 * order. The overrides record and draw nothing, and the const queries below them search the same
 * vector by kind or by exact text. Nothing here clears ops, so counts cover the whole life of the
 * canvas unless a test empties the vector itself.
 */
#pragma once
// Test support: a canvas that keeps every call so tests can check what was
// painted, where, in which colour and in which order.
#include <string>
#include <vector>

#include "panel/panel_canvas.h"

namespace tovra::testing_support {

// One flat record serves every kind. Fields that a call doesn't supply keep their defaults, so a
// zero weight on a fill means "not applicable", not a painted value.
struct CanvasOp {
  enum Kind { kFill, kFrame, kText, kImage, kLogo, kDim, kCheckbox } kind = kFill;
  PanelRect rect;
  uint32_t rgb = 0;
  int32_t size = 0;  // pen width or font height
  int32_t weight = 0;
  uint32_t flags = 0;
  std::wstring text;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  uint32_t firstPixel = 0;
  PanelRect clip;
  bool checked = false;
  bool inner = false;  // a frame kept inside its rectangle
};

// Sets only what the drawing calls have in common. Overrides with more arguments fill in the rest
// on the returned copy before pushing it.
inline CanvasOp MakeOp(CanvasOp::Kind kind, const PanelRect& rect, uint32_t rgb = 0, int32_t size = 0) {
  CanvasOp op;
  op.kind = kind;
  op.rect = rect;
  op.rgb = rgb;
  op.size = size;
  return op;
}

class RecordingCanvas : public PanelCanvas {
 public:
  std::vector<CanvasOp> ops;

  void Fill(const PanelRect& rect, uint32_t rgb) override { ops.push_back(MakeOp(CanvasOp::kFill, rect, rgb)); }
  void Frame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) override {
    ops.push_back(MakeOp(CanvasOp::kFrame, rect, rgb, penWidth));
  }
  // Recorded as kFrame too, so Count and OfKind see both sorts of frame together; only the inner
  // flag tells them apart.
  void InnerFrame(const PanelRect& rect, uint32_t rgb, int32_t penWidth) override {
    CanvasOp op = MakeOp(CanvasOp::kFrame, rect, rgb, penWidth);
    op.inner = true;
    ops.push_back(op);
  }
  void Text(const std::wstring& text, const PanelRect& rect, int32_t fontHeight, int32_t weight, uint32_t rgb,
            uint32_t flags) override {
    CanvasOp op = MakeOp(CanvasOp::kText, rect, rgb, fontHeight);
    op.weight = weight;
    op.flags = flags;
    op.text = text;
    ops.push_back(op);
  }
  // The pixels must hold at least one element, because the first is read here. It is kept as a
  // fingerprint of the image, and the buffer itself is neither copied nor referenced afterwards.
  void Image(const uint32_t* pixels, int32_t width, int32_t height, const PanelRect& dest,
             const PanelRect& clip) override {
    CanvasOp op = MakeOp(CanvasOp::kImage, dest);
    op.imageWidth = width;
    op.imageHeight = height;
    op.firstPixel = pixels[0];
    op.clip = clip;
    ops.push_back(op);
  }
  void Logo(const PixelImage& logo, const PanelRect& dest) override {
    CanvasOp op = MakeOp(CanvasOp::kLogo, dest);
    op.imageWidth = logo.width;
    op.imageHeight = logo.height;
    ops.push_back(op);
  }
  void Dim(const PanelRect& rect) override { ops.push_back(MakeOp(CanvasOp::kDim, rect)); }
  void Checkbox(const PanelRect& box, bool checked) override {
    CanvasOp op = MakeOp(CanvasOp::kCheckbox, box);
    op.checked = checked;
    ops.push_back(op);
  }

  // Index of the first text run with exactly this text at or after from; -1 if none.
  int Find(const std::wstring& text, size_t from = 0) const {
    // A from at or past the end skips the loop and gives -1. To reach a repeated text, pass the
    // previous index plus one.
    for (size_t i = from; i < ops.size(); ++i) {
      if (ops[i].kind == CanvasOp::kText && ops[i].text == text) return static_cast<int>(i);
    }
    return -1;
  }
  // The pointer refers into ops, so a later drawing call may reallocate the vector and leave it
  // dangling. Query after painting is done.
  const CanvasOp* Text(const std::wstring& text) const {
    const int i = Find(text);
    return i < 0 ? nullptr : &ops[static_cast<size_t>(i)];
  }
  int Count(CanvasOp::Kind kind) const {
    int n = 0;
    for (const CanvasOp& op : ops) n += op.kind == kind ? 1 : 0;
    return n;
  }
  int CountText(const std::wstring& text) const {
    int n = 0;
    for (const CanvasOp& op : ops) n += (op.kind == CanvasOp::kText && op.text == text) ? 1 : 0;
    return n;
  }
  // Keeps paint order. The pointers have the same lifetime as the one from the Text lookup: the
  // next recorded call may invalidate them.
  std::vector<const CanvasOp*> OfKind(CanvasOp::Kind kind) const {
    std::vector<const CanvasOp*> out;
    for (const CanvasOp& op : ops) {
      if (op.kind == kind) out.push_back(&op);
    }
    return out;
  }
};

}  // namespace tovra::testing_support
