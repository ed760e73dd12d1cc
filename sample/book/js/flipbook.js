/*
 * Page turning for the sample publication.
 *
 * Written for an embedded Chromium 45: ES5 only, mouse and touch events
 * (no pointer events), keyCode rather than KeyboardEvent.key, and
 * -webkit-clip-path alongside clip-path.
 *
 * Geometry. A turn is drawn in its own coordinates, in design pixels,
 * with the origin at the top of the spine and the turning leaf lying on
 * x 0..W; a leaf on the left of the spine is drawn mirrored into that
 * frame so the same code serves both directions. The grabbed corner C
 * moves to the point P and the fold is the perpendicular bisector of CP.
 * The part of the leaf on C's side of the fold is cut away from the front
 * page; its mirror image over the fold is where the back page shows. Mirroring
 * the back page over the fold after flipping it across the spine is a
 * rotation, so it fits in one matrix().
 *
 * With a single page on screen there is nothing to the left of it: going
 * back is the forward turn of the previous page played in reverse.
 */
(function (window, document) {
  'use strict';

  var W = 600;
  var H = 800;
  var DIAG = Math.sqrt(W * W + H * H);

  var PAD = 26;              // gap around the book
  var BAR = 64;              // room kept free for the navigation bar
  var SLOP = 6;              // pointer travel (screen px) before a press becomes a drag
  var TURN_MS = 760;
  var PEEK_MS = 200;
  var PEEK_ZONE = 110;       // design px from an outer corner
  var PEEK_DEPTH = 56;

  var bookEl, barPrev, barNext, barLabel;
  var pages = [];            // page elements, index 0 = cover
  var blankEl;               // reverse of the leaf in single-page mode
  var fxUnder, fxUnderStrip, fxFlap, fxFlapStrip, fxDrop;
  var N = 0;

  var mode = 'spread';       // or 'single'
  var view = 0;              // spread: index of the left page (-1 = closed cover); single: page index
  var cur = 0;               // page the reader is on (0-based), always inside view
  var scale = 1;
  var baseX = 0;
  var baseY = 0;
  var ox = W;                // x of the spine inside #book
  var stageW = 2 * W;

  var turn = null;           // geometry currently drawn, with .P
  var anim = null;
  var press = null;
  var drag = null;
  var peek = null;
  var animated = true;
  var listeners = [];

  /* ---- small helpers ------------------------------------------------ */

  function now() {
    return window.performance && window.performance.now ? window.performance.now() : new Date().getTime();
  }

  function clamp(v, lo, hi) {
    return v < lo ? lo : (v > hi ? hi : v);
  }

  function lerp(a, b, t) {
    return a + (b - a) * t;
  }

  function easeInOut(t) {
    return t < 0.5 ? 4 * t * t * t : 1 - Math.pow(-2 * t + 2, 3) / 2;
  }

  function easeOut(t) {
    return 1 - Math.pow(1 - t, 3);
  }

  function hasClass(el, c) {
    return (' ' + el.className + ' ').indexOf(' ' + c + ' ') >= 0;
  }

  function setClass(el, c, on) {
    var has = hasClass(el, c);
    if (on && !has) {
      el.className = (el.className ? el.className + ' ' : '') + c;
    } else if (!on && has) {
      el.className = (' ' + el.className + ' ').replace(' ' + c + ' ', ' ').replace(/^\s+|\s+$/g, '');
    }
  }

  function setTransform(el, v) {
    el.style.webkitTransform = v;
    el.style.transform = v;
  }

  function setClip(el, v) {
    el.style.webkitClipPath = v;
    el.style.clipPath = v;
  }

  function polyCss(pts, dx) {
    if (pts.length < 3) {
      return 'polygon(0px 0px, 0px 0px, 0px 0px)';
    }
    var out = [];
    for (var i = 0; i < pts.length; i++) {
      out.push((pts[i].x + dx).toFixed(2) + 'px ' + pts[i].y.toFixed(2) + 'px');
    }
    return 'polygon(' + out.join(', ') + ')';
  }

  // Keeps the part of a convex polygon on one side of the line through m
  // with normal n: side +1 is where (x - m).n >= 0.
  function cutPoly(pts, m, n, side) {
    var out = [];
    var len = pts.length;
    for (var i = 0; i < len; i++) {
      var a = pts[i];
      var b = pts[(i + 1) % len];
      var da = side * ((a.x - m.x) * n.x + (a.y - m.y) * n.y);
      var db = side * ((b.x - m.x) * n.x + (b.y - m.y) * n.y);
      if (da >= 0) {
        out.push(a);
      }
      if ((da >= 0) !== (db >= 0)) {
        var t = da / (da - db);
        out.push({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });
      }
    }
    return out;
  }

  function rectPoly(x0, y0, x1, y1) {
    return [{ x: x0, y: y0 }, { x: x1, y: y0 }, { x: x1, y: y1 }, { x: x0, y: y1 }];
  }

  // Leaf coordinates -> back page coordinates (and back: it is its own inverse).
  function unflip(pts) {
    var out = [];
    for (var i = 0; i < pts.length; i++) {
      out.push({ x: W - pts[i].x, y: pts[i].y });
    }
    return out;
  }

  function reflect(pts, m, n) {
    var out = [];
    for (var i = 0; i < pts.length; i++) {
      var d = 2 * ((pts[i].x - m.x) * n.x + (pts[i].y - m.y) * n.y);
      out.push({ x: pts[i].x - d * n.x, y: pts[i].y - d * n.y });
    }
    return out;
  }

  function cross(o, a, b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  }

  // Convex polygon grown by r in x and y (hull of its corners moved by +-r).
  function grow(pts, r) {
    var all = [];
    for (var i = 0; i < pts.length; i++) {
      all.push({ x: pts[i].x - r, y: pts[i].y - r }, { x: pts[i].x + r, y: pts[i].y - r },
        { x: pts[i].x + r, y: pts[i].y + r }, { x: pts[i].x - r, y: pts[i].y + r });
    }
    all.sort(function (a, b) { return a.x - b.x || a.y - b.y; });
    var lower = [];
    var upper = [];
    var j;
    for (j = 0; j < all.length; j++) {
      while (lower.length >= 2 && cross(lower[lower.length - 2], lower[lower.length - 1], all[j]) <= 0) {
        lower.pop();
      }
      lower.push(all[j]);
    }
    for (j = all.length - 1; j >= 0; j--) {
      while (upper.length >= 2 && cross(upper[upper.length - 2], upper[upper.length - 1], all[j]) <= 0) {
        upper.pop();
      }
      upper.push(all[j]);
    }
    lower.pop();
    upper.pop();
    return lower.concat(upper);
  }

  function limit(p, o, r) {
    var dx = p.x - o.x;
    var dy = p.y - o.y;
    var d = Math.sqrt(dx * dx + dy * dy);
    if (d <= r) {
      return p;
    }
    return { x: o.x + dx * r / d, y: o.y + dy * r / d };
  }

  // Paper does not stretch: the corner stays within reach of both ends of
  // the spine, and does not dip under the edge it started from.
  function constrain(p, cy) {
    var q = { x: Math.min(p.x, W - 0.01), y: cy === 0 ? Math.max(p.y, 0) : Math.min(p.y, H) };
    q = limit(q, { x: 0, y: H - cy }, DIAG);
    q = limit(q, { x: 0, y: cy }, W);
    return q;
  }

  /* ---- views -------------------------------------------------------- */

  function viewOf(i) {
    if (mode === 'single') {
      return i;
    }
    return i % 2 === 0 ? i - 1 : i;
  }

  function viewPages(v) {
    if (mode === 'single') {
      return { left: null, right: v };
    }
    return { left: v >= 0 ? v : null, right: v + 1 < N ? v + 1 : null };
  }

  function nextView(v) {
    if (mode === 'single') {
      return v + 1 < N ? v + 1 : null;
    }
    return v + 2 < N ? v + 2 : null;
  }

  function prevView(v) {
    if (mode === 'single') {
      return v - 1 >= 0 ? v - 1 : null;
    }
    return v - 2 >= -1 ? v - 2 : null;
  }

  function firstPage(v) {
    return v < 0 ? 0 : v;
  }

  // A closed book sits in the middle of the window, not beside an empty half.
  function shiftOf(v) {
    if (mode === 'single') {
      return 0;
    }
    var p = viewPages(v);
    if (p.left === null) {
      return -W / 2;
    }
    if (p.right === null) {
      return W / 2;
    }
    return 0;
  }

  function pageEl(i) {
    if (i === 'blank') {
      return blankEl;
    }
    return i === null || i === undefined ? null : pages[i];
  }

  /* ---- drawing ------------------------------------------------------ */

  function applyShift(s) {
    var x = Math.round(baseX + s * scale);
    setTransform(bookEl, 'translate(' + x + 'px,' + Math.round(baseY) + 'px) scale(' + scale + ')');
    bookEl._x = x;
  }

  function resetEl(el) {
    el.style.visibility = '';
    el.style.zIndex = '';
    el.style.left = '';
    el.style.opacity = '';
    setTransform(el, '');
    setClip(el, '');
    setClass(el, 'is-shown', false);
    setClass(el, 'in-leaf', false);
    setClass(el, 'side-left', false);
    setClass(el, 'side-right', false);
    setClass(el, 'side-single', false);
  }

  function show(i, side, z) {
    var el = pageEl(i);
    if (!el) {
      return null;
    }
    el.style.left = (side === 'left' ? ox - W : ox) + 'px';
    el.style.zIndex = String(z);
    setClass(el, mode === 'single' ? 'side-single' : 'side-' + side, true);
    setClass(el, 'is-shown', true);
    return el;
  }

  function hideFx() {
    fxUnder.style.display = 'none';
    fxFlap.style.display = 'none';
    fxDrop.style.display = 'none';
  }

  function resetAll() {
    for (var i = 0; i < pages.length; i++) {
      resetEl(pages[i]);
    }
    resetEl(blankEl);
    hideFx();
  }

  function renderStatic() {
    turn = null;
    resetAll();
    var p = viewPages(view);
    show(p.left, 'left', 1);
    show(p.right, 'right', 1);
    applyShift(shiftOf(view));
    updateBar();
  }

  // dir +1: the right-hand page of v0 turns over to the left (forward).
  // dir -1: the left-hand page of v0 turns over to the right; drawn in
  // mirrored coordinates so the corner under the pointer is the one that
  // curls. v1 is what shows once the leaf is fully over.
  function makeTurn(v0, v1, dir) {
    var p0 = viewPages(v0);
    var p1 = viewPages(v1);
    var t = { v0: v0, v1: v1, dir: dir, cy: H, P: null };
    if (dir > 0) {
      t.still = p0.left;
      t.front = p0.right;
      t.back = mode === 'single' ? 'blank' : p1.left;
      t.under = p1.right;
    } else {
      t.still = p0.right;
      t.front = p0.left;
      t.back = p1.right;
      t.under = p1.left;
    }
    t.shift0 = shiftOf(v0);
    t.shift1 = shiftOf(v1);
    return t;
  }

  function sameTurn(t, u) {
    return !!(t && u && t.v0 === u.v0 && t.v1 === u.v1 && t.dir === u.dir && t.cy === u.cy);
  }

  function setupTurn(t) {
    var near = t.dir > 0 ? 'right' : 'left';
    var far = t.dir > 0 ? 'left' : 'right';
    resetAll();
    show(t.still, far, 1);
    show(t.under, near, 1);
    var front = show(t.front, near, 2);
    var back = show(t.back, far, 5);
    if (front) {
      setClass(front, 'in-leaf', true);
    }
    if (back) {
      back.style.left = ox + 'px';
      setClass(back, 'in-leaf', true);
    }
    fxUnder.style.display = t.under === null ? 'none' : 'block';
    fxFlap.style.display = 'block';
    fxDrop.style.display = 'block';
    fxDrop.style.left = ox + 'px';
    turn = t;
  }

  function mirror(pts, dir) {
    if (dir > 0) {
      return pts;
    }
    var out = [];
    for (var i = 0; i < pts.length; i++) {
      out.push({ x: -pts[i].x, y: pts[i].y });
    }
    return out;
  }

  function strip(el, m, dir, depth) {
    var len = 4 * DIAG;
    var ang = Math.atan2(-dir.x, dir.y);
    el.style.width = len + 'px';
    el.style.height = Math.max(depth, 1).toFixed(2) + 'px';
    setTransform(el, 'translate(' + (m.x + ox).toFixed(2) + 'px,' + m.y.toFixed(2) + 'px) rotate(' +
      ang.toFixed(5) + 'rad) translate(' + (-len / 2) + 'px,0px)');
  }

  // P is in turn coordinates: the leaf lies on x 0..W with its free corner
  // resting at (W, cy), whichever side of the spine it is really on.
  function drawTurn(t, P) {
    if (turn !== t) {
      setupTurn(t);
    }
    t.P = P;
    var s = t.dir;
    var C = { x: W, y: t.cy };
    var front = pageEl(t.front);
    var back = pageEl(t.back);
    var dx = C.x - P.x;
    var dy = C.y - P.y;
    var d = Math.sqrt(dx * dx + dy * dy);
    var progress = clamp((W - P.x) / (2 * W), 0, 1);

    applyShift(lerp(t.shift0, t.shift1, easeInOut(progress)));

    if (d < 0.5) {
      if (front) {
        setClip(front, '');
      }
      if (back) {
        back.style.visibility = 'hidden';
      }
      fxUnder.style.visibility = 'hidden';
      fxFlap.style.visibility = 'hidden';
      fxDrop.style.visibility = 'hidden';
      return;
    }
    fxUnder.style.visibility = '';
    fxFlap.style.visibility = '';
    fxDrop.style.visibility = '';
    if (back) {
      back.style.visibility = '';
    }

    var n = { x: dx / d, y: dy / d };
    var m = { x: (C.x + P.x) / 2, y: (C.y + P.y) / 2 };
    var leaf = rectPoly(0, 0, W, H);
    var folded = cutPoly(leaf, m, n, 1);
    var flat = cutPoly(leaf, m, n, -1);
    var flap = reflect(folded, m, n);
    var shadow = cutPoly(grow(folded, 40), m, n, 1);

    // A page's own coordinates run from its left edge. On the right of the
    // spine that matches turn coordinates; on the left it is W - x.
    if (front) {
      setClip(front, polyCss(s > 0 ? flat : unflip(flat), 0));
    }

    // Back page -> stage. Forward: flip across the spine, then mirror over
    // the fold. Leftward leaf: mirror over the fold, then mirror the turn
    // coordinates back. Two reflections either way, so this is a plain
    // rotation and the back page is never drawn mirrored.
    var a11 = 1 - 2 * n.x * n.x;
    var a12 = -2 * n.x * n.y;
    var a22 = 1 - 2 * n.y * n.y;
    var k = 2 * (m.x * n.x + m.y * n.y);
    var v = s > 0 ?
      [-a11, -a12, a12, a22, W * a11 + k * n.x, W * a12 + k * n.y] :
      [-a11, a12, -a12, a22, -k * n.x, k * n.y];
    var mtx = 'matrix(' + v[0].toFixed(6) + ',' + v[1].toFixed(6) + ',' + v[2].toFixed(6) + ',' +
      v[3].toFixed(6) + ',' + v[4].toFixed(3) + ',' + v[5].toFixed(3) + ')';

    var fade = 1;
    if (mode === 'single' && progress > 0.7) {
      // the leaf leaves the window to the left; let it go gently
      fade = clamp((1 - progress) / 0.3, 0, 1);
    }

    if (back) {
      setTransform(back, mtx);
      setClip(back, polyCss(s > 0 ? unflip(folded) : folded, 0));
      back.style.opacity = fade < 1 ? fade.toFixed(3) : '';
    }

    // Only the folded part casts a shadow: the rest of the mirrored box
    // would otherwise leave a dark band along the fold beyond the page.
    setTransform(fxDrop, mtx);
    setClip(fxDrop, polyCss(s > 0 ? unflip(shadow) : shadow, 0));
    fxDrop.style.opacity = (fade * Math.min(1, d / 60)).toFixed(3);

    var depth = 0;
    for (var i = 0; i < folded.length; i++) {
      depth = Math.max(depth, (folded[i].x - m.x) * n.x + (folded[i].y - m.y) * n.y);
    }
    var ms = { x: s * m.x, y: m.y };

    setClip(fxFlap, polyCss(mirror(flap, s), ox));
    strip(fxFlapStrip, ms, { x: -s * n.x, y: -n.y }, depth);
    fxFlap.style.opacity = fade < 1 ? fade.toFixed(3) : '';

    if (t.under !== null) {
      setClip(fxUnder, polyCss(mirror(folded, s), ox));
      strip(fxUnderStrip, ms, { x: s * n.x, y: n.y }, clamp(depth * 0.55, 18, 150));
      fxUnder.style.opacity = Math.min(1, d / 40).toFixed(3);
    }
  }

  /* ---- animation ---------------------------------------------------- */

  function animate(t, from, to, ms, lift, ease, done) {
    stopAnim(false);
    var a = {
      t: t,
      from: from,
      to: to,
      ms: Math.max(ms, 1),
      lift: lift,
      ease: ease,
      start: now(),
      done: done,
      raf: 0
    };
    anim = a;
    function frame() {
      if (anim !== a) {
        return;
      }
      var k = clamp((now() - a.start) / a.ms, 0, 1);
      var e = a.ease(k);
      var P = { x: lerp(a.from.x, a.to.x, e), y: lerp(a.from.y, a.to.y, e) };
      if (a.lift) {
        P.y += (a.t.cy === 0 ? 1 : -1) * a.lift * Math.sin(Math.PI * e);
      }
      drawTurn(a.t, constrain(P, a.t.cy));
      if (k >= 1) {
        anim = null;
        if (a.done) {
          a.done();
        }
      } else {
        a.raf = window.requestAnimationFrame(frame);
      }
    }
    frame();
  }

  // finish=true runs the pending completion (jump to the end state).
  function stopAnim(finish) {
    var a = anim;
    if (!a) {
      return;
    }
    anim = null;
    if (a.raf) {
      window.cancelAnimationFrame(a.raf);
    }
    if (finish && a.done) {
      a.done();
    }
  }

  function settle() {
    stopAnim(true);
    peek = null;
    if (press) {
      press = null;
      setClass(document.documentElement, 'is-pressing', false);
    }
    if (drag) {
      drag = null;
      renderStatic();
    }
  }

  /* ---- state -------------------------------------------------------- */

  function updateBar() {
    if (!barLabel) {
      return;
    }
    var p = viewPages(view);
    var label;
    if (p.left !== null && p.right !== null) {
      label = (p.left + 1) + '\u2013' + (p.right + 1);
    } else {
      label = String((p.left !== null ? p.left : p.right) + 1);
    }
    barLabel.innerHTML = '';
    barLabel.appendChild(document.createTextNode(label + ' / ' + N));
    barPrev.disabled = prevView(view) === null;
    barNext.disabled = nextView(view) === null;
  }

  function setCurrent(i) {
    var changed = i !== cur;
    cur = i;
    document.title = 'Page ' + (cur + 1) + ' of ' + N;
    if (changed) {
      var ev;
      try {
        ev = new window.CustomEvent('pagechange', { detail: { page: cur + 1, count: N } });
      } catch (e) {
        ev = document.createEvent('CustomEvent');
        ev.initCustomEvent('pagechange', false, false, { page: cur + 1, count: N });
      }
      document.dispatchEvent(ev);
      for (var k = 0; k < listeners.length; k++) {
        listeners[k](cur + 1, N);
      }
    }
  }

  // How to draw a move from view `from` to view `to`: the turn, and the
  // corner positions (turn coordinates) at which it starts and ends.
  function plan(from, to, cy) {
    var t;
    var rest = { x: W, y: cy };
    var over = { x: -W, y: cy };
    if (to > from) {
      t = makeTurn(from, to, 1);
    } else if (mode !== 'single') {
      t = makeTurn(from, to, -1);
    } else {
      // a single page has nothing on screen to its left: the previous
      // page comes back as the forward turn played in reverse
      t = makeTurn(to, from, 1);
      t.cy = cy;
      return { t: t, start: over, end: rest };
    }
    t.cy = cy;
    return { t: t, start: rest, end: over };
  }

  // Turns to page index i. cy picks the corner that is lifted.
  function turnTo(i, withAnim, cy) {
    if (drag) {
      settle();
    }
    var was = turn && turn.P ? turn : null;
    stopAnim(true);
    peek = null;
    i = clamp(i, 0, N - 1);
    var from = view;
    var to = viewOf(i);
    setCurrent(i);
    if (to === from) {
      if (turn) {
        renderStatic();
      }
      updateBar();
      return;
    }
    view = to;
    updateBar();
    if (!withAnim || !animated) {
      renderStatic();
      return;
    }
    var pl = plan(from, to, cy === 0 ? 0 : H);
    var start = pl.start;
    // a corner already peeled by hover continues from where it is
    if (was && sameTurn(was, pl.t)) {
      start = was.P;
      pl.t = was;
    }
    animate(pl.t, start, pl.end, TURN_MS, H * 0.09, easeInOut, renderStatic);
  }

  function next(withAnim) {
    var v = nextView(view);
    if (v === null) {
      return false;
    }
    turnTo(firstPage(v), withAnim !== false);
    return true;
  }

  function prev(withAnim) {
    var v = prevView(view);
    if (v === null) {
      return false;
    }
    turnTo(firstPage(v), withAnim !== false);
    return true;
  }

  /* ---- layout ------------------------------------------------------- */

  function layout() {
    var ww = window.innerWidth || document.documentElement.clientWidth;
    var wh = window.innerHeight || document.documentElement.clientHeight;
    var aw = Math.max(ww - 2 * PAD, 120);
    var ah = Math.max(wh - PAD - BAR, 160);
    var sSpread = Math.min(aw / (2 * W), ah / H);
    var sSingle = Math.min(aw / W, ah / H);
    var m = sSpread >= 0.72 * sSingle ? 'spread' : 'single';

    settle();
    if (m !== mode) {
      mode = m;
      view = viewOf(cur);
    }
    scale = m === 'spread' ? sSpread : sSingle;
    stageW = m === 'spread' ? 2 * W : W;
    ox = m === 'spread' ? W : 0;
    bookEl.style.width = stageW + 'px';
    bookEl.style.height = H + 'px';
    fxUnder.style.width = fxFlap.style.width = stageW + 'px';
    fxUnder.style.height = fxFlap.style.height = H + 'px';
    baseX = (ww - stageW * scale) / 2;
    baseY = PAD + (ah - H * scale) / 2;
    renderStatic();
  }

  /* ---- pointer ------------------------------------------------------ */

  function toStage(clientX, clientY) {
    return {
      x: (clientX - bookEl._x) / scale - ox,
      y: (clientY - Math.round(baseY)) / scale
    };
  }

  function isControl(el) {
    while (el && el !== bookEl && el.nodeType === 1) {
      var tag = el.tagName;
      if (tag === 'A' || tag === 'BUTTON' || tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA' ||
          tag === 'IFRAME' || tag === 'LABEL' || tag === 'VIDEO' || tag === 'AUDIO' ||
          el.hasAttribute('data-noturn')) {
        return true;
      }
      el = el.parentNode;
    }
    return false;
  }

  // Which way a press at stage point q would turn, or null.
  function sideAt(q) {
    if (q.y < 0 || q.y > H) {
      return null;
    }
    var p = viewPages(view);
    if (mode === 'single') {
      if (q.x < 0 || q.x > W) {
        return null;
      }
      return q.x >= W / 2 ? 'fwd' : 'back';
    }
    if (q.x >= 0 && q.x <= W && p.right !== null) {
      return 'fwd';
    }
    if (q.x < 0 && q.x >= -W && p.left !== null) {
      return 'back';
    }
    return null;
  }

  function canGo(side) {
    return side === 'fwd' ? nextView(view) !== null : prevView(view) !== null;
  }

  function pressStart(clientX, clientY, target) {
    if (isControl(target)) {
      return false;
    }
    var q = toStage(clientX, clientY);
    var side = sideAt(q);
    if (!side) {
      return false;
    }
    var keepPeek = peek;
    stopAnim(true);
    press = { x: clientX, y: clientY, q: q, side: side, peek: keepPeek };
    setClass(document.documentElement, 'is-pressing', true);
    return true;
  }

  function beginDrag() {
    var pr = press;
    var target = pr.side === 'fwd' ? nextView(view) : prevView(view);
    if (target === null) {
      return false;
    }
    var pl = plan(view, target, pr.q.y < H / 2 ? 0 : H);
    if (pr.peek && sameTurn(pr.peek, pl.t) && turn === pr.peek) {
      pl.t = pr.peek;
    }
    peek = null;
    drag = {
      t: pl.t,
      target: target,
      start: pl.start,
      end: pl.end,
      // the way back in single-page mode starts off screen, so the pointer
      // has half the page width to bring the leaf all the way over
      gain: pl.start.x < 0 ? 2 : 1,
      vx: 0,
      lastX: pr.x,
      lastT: now()
    };
    return true;
  }

  function dragTo(clientX, clientY) {
    var q = toStage(clientX, clientY);
    var s = drag.t.dir;
    var g = drag.gain;
    var P = {
      x: drag.start.x + g * s * (q.x - press.q.x),
      y: drag.start.y + g * (q.y - press.q.y)
    };
    var tNow = now();
    var dt = tNow - drag.lastT;
    if (dt > 0) {
      var v = s * (clientX - drag.lastX) / scale / dt;
      drag.vx = dt > 80 ? v : drag.vx * 0.4 + v * 0.6;
      drag.lastX = clientX;
      drag.lastT = tNow;
    }
    drawTurn(drag.t, constrain(P, drag.t.cy));
  }

  // Completes once the corner has covered a quarter of its way, or on a
  // quick flick towards the end.
  function release() {
    var d = drag;
    drag = null;
    var t = d.t;
    var P = t.P || d.start;
    var span = d.end.x - d.start.x;
    var done = clamp((P.x - d.start.x) / span, 0, 1);
    var flung = now() - d.lastT < 120 ? d.vx * (span > 0 ? 1 : -1) : 0;
    var complete = done > 0.25 || (flung > 0.35 && done > 0.02);
    var to = complete ? d.end : d.start;
    var dist = Math.abs(to.x - P.x) + Math.abs(to.y - P.y);
    if (complete) {
      view = d.target;
      setCurrent(firstPage(view));
      updateBar();
    }
    animate(t, P, to, 180 + 420 * dist / (2 * W), 0, easeOut, renderStatic);
  }

  function cornerZone(q) {
    if (q.y > PEEK_ZONE && q.y < H - PEEK_ZONE) {
      return null;
    }
    var side = null;
    if (q.x > W - PEEK_ZONE && q.x <= W) {
      side = 'fwd';
    } else if (mode !== 'single' && q.x < -W + PEEK_ZONE && q.x >= -W) {
      side = 'back';
    }
    if (!side || !canGo(side) || sideAt(q) !== side) {
      return null;
    }
    return { side: side, cy: q.y < H / 2 ? 0 : H };
  }

  // A corner under the mouse lifts a little, to show it can be taken.
  function hover(clientX, clientY, target) {
    if (press || drag || (anim && !(peek && anim.t === peek))) {
      return;
    }
    var q = toStage(clientX, clientY);
    var control = isControl(target);
    var z = control ? null : cornerZone(q);
    var side = control ? null : sideAt(q);
    bookEl.style.cursor = side && canGo(side) ? 'pointer' : '';
    if (z && peek && peek.side === z.side && peek.cy === z.cy) {
      return;
    }
    if (peek) {
      var old = peek;
      peek = null;
      if (old.P) {
        animate(old, old.P, { x: W, y: old.cy }, PEEK_MS, 0, easeOut, renderStatic);
      } else {
        renderStatic();
      }
    }
    if (z) {
      var t = plan(view, z.side === 'fwd' ? nextView(view) : prevView(view), z.cy).t;
      var from = { x: W, y: z.cy };
      if (anim && turn && sameTurn(turn, t) && turn.P) {
        from = turn.P;
        t = turn;
      }
      t.side = z.side;
      peek = t;
      animate(t, from, { x: W - PEEK_DEPTH * 1.3, y: z.cy + (z.cy === 0 ? PEEK_DEPTH : -PEEK_DEPTH) },
        PEEK_MS, 0, easeOut, null);
    }
  }

  function pressEnd() {
    setClass(document.documentElement, 'is-pressing', false);
    if (drag) {
      release();
    } else if (press) {
      var side = press.side;
      var cy = press.q.y < H / 2 ? 0 : H;
      var v = side === 'fwd' ? nextView(view) : prevView(view);
      if (v !== null) {
        turnTo(firstPage(v), true, cy);
      } else if (press.peek) {
        renderStatic();
      }
    }
    press = null;
  }

  // The press ended without a proper release: finish a drag where it is,
  // but never take it for a click.
  function dropPress() {
    if (!press) {
      return;
    }
    setClass(document.documentElement, 'is-pressing', false);
    if (drag) {
      release();
    }
    press = null;
  }

  function pointerMove(clientX, clientY) {
    if (!press) {
      return false;
    }
    if (!drag) {
      var dx = clientX - press.x;
      var dy = clientY - press.y;
      if (dx * dx + dy * dy < SLOP * SLOP) {
        return true;
      }
      if (!beginDrag()) {
        return true;
      }
    }
    dragTo(clientX, clientY);
    return true;
  }

  function bindPointer() {
    bookEl.addEventListener('mousedown', function (e) {
      if (e.button !== 0) {
        return;
      }
      if (pressStart(e.clientX, e.clientY, e.target)) {
        e.preventDefault();
      }
    }, false);

    document.addEventListener('mousemove', function (e) {
      // the button went up outside the window, so no mouseup came
      if (press && e.buttons === 0) {
        dropPress();
        return;
      }
      if (!pointerMove(e.clientX, e.clientY)) {
        hover(e.clientX, e.clientY, e.target);
      }
    }, false);

    document.addEventListener('mouseup', function (e) {
      if (e.button === 0 && press) {
        pressEnd();
      }
    }, false);

    document.addEventListener('mouseout', function (e) {
      if (!e.relatedTarget && !press && peek) {
        hover(-1e4, -1e4, null);
      }
    }, false);

    bookEl.addEventListener('touchstart', function (e) {
      if (e.touches.length !== 1) {
        return;
      }
      var tp = e.touches[0];
      if (pressStart(tp.clientX, tp.clientY, e.target)) {
        e.preventDefault();
      }
    }, false);

    document.addEventListener('touchmove', function (e) {
      if (press && e.touches.length === 1) {
        pointerMove(e.touches[0].clientX, e.touches[0].clientY);
        e.preventDefault();
      }
    }, false);

    document.addEventListener('touchend', function () {
      if (press) {
        pressEnd();
      }
    }, false);

    window.addEventListener('blur', dropPress, false);
    document.addEventListener('touchcancel', dropPress, false);
  }

  /* ---- keys, links, address ----------------------------------------- */

  function bindKeys() {
    // F5, F11 and Escape belong to the viewer and are left alone.
    document.addEventListener('keydown', function (e) {
      if (e.ctrlKey || e.altKey || e.metaKey) {
        return;
      }
      var k = e.keyCode;
      if (k === 39 || k === 34) {
        next();
      } else if (k === 37 || k === 33) {
        prev();
      } else if (k === 36) {
        turnTo(0, true);
      } else if (k === 35) {
        turnTo(N - 1, true);
      } else {
        return;
      }
      e.preventDefault();
    }, false);
  }

  function pageFromAddress() {
    var re = /(?:^|[#?&])page=(\d+)/;
    var m = re.exec(window.location.hash) || re.exec(window.location.search);
    return m ? parseInt(m[1], 10) : null;
  }

  function addressFlag(name) {
    var re = new RegExp('(?:^|[#?&])' + name + '(?:[=&]|$)');
    return re.test(window.location.hash) || re.test(window.location.search);
  }

  function bindLinks() {
    // In-book links jump directly; going through the hash would do nothing
    // when the same entry is clicked twice.
    bookEl.addEventListener('click', function (e) {
      var el = e.target;
      while (el && el !== bookEl) {
        if (el.tagName === 'A') {
          var href = el.getAttribute('href') || '';
          var m = /^#page=(\d+)$/.exec(href);
          if (m && !el.getAttribute('target')) {
            e.preventDefault();
            turnTo(parseInt(m[1], 10) - 1, true);
          }
          return;
        }
        el = el.parentNode;
      }
    }, false);

    window.addEventListener('hashchange', function () {
      var n = pageFromAddress();
      if (n !== null) {
        turnTo(n - 1, true);
      }
    }, false);
  }

  function decoratePages() {
    var title = bookEl.getAttribute('data-title') || '';
    for (var i = 0; i < pages.length; i++) {
      var el = pages[i];
      setClass(el, i % 2 === 0 ? 'recto' : 'verso', true);
      if (hasClass(el, 'cover')) {
        continue;
      }
      var head = document.createElement('div');
      head.className = 'running-head';
      head.appendChild(document.createTextNode(i % 2 === 0 ? (el.getAttribute('data-label') || '') : title));
      el.appendChild(head);
      var folio = document.createElement('div');
      folio.className = 'folio';
      folio.appendChild(document.createTextNode(String(i + 1)));
      el.appendChild(folio);
    }
  }

  function makeFx() {
    blankEl = document.createElement('div');
    blankEl.className = 'page blank';
    bookEl.appendChild(blankEl);

    fxUnder = document.createElement('div');
    fxUnder.className = 'fx fx-under';
    fxUnder.style.zIndex = '3';
    fxUnderStrip = document.createElement('div');
    fxUnderStrip.className = 'fx-strip';
    fxUnder.appendChild(fxUnderStrip);
    bookEl.appendChild(fxUnder);

    fxDrop = document.createElement('div');
    fxDrop.className = 'fx fx-drop';
    fxDrop.style.zIndex = '4';
    bookEl.appendChild(fxDrop);

    fxFlap = document.createElement('div');
    fxFlap.className = 'fx fx-flap';
    fxFlap.style.zIndex = '6';
    fxFlapStrip = document.createElement('div');
    fxFlapStrip.className = 'fx-strip';
    fxFlap.appendChild(fxFlapStrip);
    bookEl.appendChild(fxFlap);
  }

  function init() {
    bookEl = document.getElementById('book');
    barPrev = document.getElementById('bar-prev');
    barNext = document.getElementById('bar-next');
    barLabel = document.getElementById('bar-label');

    var kids = bookEl.children;
    for (var i = 0; i < kids.length; i++) {
      if (hasClass(kids[i], 'page')) {
        pages.push(kids[i]);
      }
    }
    N = pages.length;
    decoratePages();
    makeFx();

    animated = !addressFlag('noanim');
    var start = pageFromAddress();
    cur = clamp(start === null ? 0 : start - 1, 0, N - 1);
    mode = '';
    layout();
    setCurrent(cur);
    setClass(bookEl, 'is-ready', true);

    bindPointer();
    bindKeys();
    bindLinks();
    if (barPrev) {
      barPrev.addEventListener('click', function () { prev(); }, false);
      barNext.addEventListener('click', function () { next(); }, false);
    }

    var pending = 0;
    window.addEventListener('resize', function () {
      if (pending) {
        window.clearTimeout(pending);
      }
      pending = window.setTimeout(function () {
        pending = 0;
        layout();
      }, 60);
    }, false);
  }

  window.flipbook = {
    next: function (withAnim) { return next(withAnim); },
    prev: function (withAnim) { return prev(withAnim); },
    go: function (n, withAnim) {
      n = parseInt(n, 10);
      if (isNaN(n)) {
        return false;
      }
      turnTo(n - 1, withAnim !== false);
      return true;
    },
    page: function () { return cur + 1; },
    count: function () { return N; },
    visible: function () {
      var p = viewPages(view);
      var out = [];
      if (p.left !== null) { out.push(p.left + 1); }
      if (p.right !== null) { out.push(p.right + 1); }
      return out;
    },
    mode: function () { return mode; },
    busy: function () { return anim !== null || drag !== null; },
    onchange: function (fn) {
      if (typeof fn === 'function') {
        listeners.push(fn);
      }
    }
  };

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', init, false);
  } else {
    init();
  }
})(window, document);
