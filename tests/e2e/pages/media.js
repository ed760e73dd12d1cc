// Plays a clip in a test: loads it, seeks to given times and reads back the
// frame on show (the clips carry their frame number as black and white
// cells, see tests/media/framecode.py), then plays it to its end. The
// result lands in window.mediaResult; ES5, for the engine's age.
//
//   checkMedia({ src: 'local://Z/x/clip.webm', kind: 'video', seeks: [1.22],
//                playFrom: 5.5 })
(function () {
  'use strict';

  var CELLS = 16;
  var FPS = 25;

  // The frame number in the picture the element shows now, or null.
  var canvas = document.createElement('canvas');
  function frameShown(video) {
    var w = video.videoWidth, h = video.videoHeight;
    if (!w || !h) return null;
    canvas.width = w;
    canvas.height = h;
    var context = canvas.getContext('2d');
    context.drawImage(video, 0, 0, w, h);
    var data = context.getImageData(0, 0, w, h / 2).data;
    function mean(x0, x1, y0, y1) {
      var sum = 0, n = 0;
      for (var y = Math.round(y0); y < Math.round(y1); y++) {
        for (var x = Math.round(x0); x < Math.round(x1); x++) {
          var p = (y * w + x) * 4;
          sum += 0.299 * data[p] + 0.587 * data[p + 1] + 0.114 * data[p + 2];
          n++;
        }
      }
      return n ? sum / n : 0;
    }
    // Each cell of the code row against the inverted row below it.
    var cw = w / CELLS, word = 0;
    for (var i = 0; i < CELLS; i++) {
      var top = mean(i * cw + cw / 4, (i + 1) * cw - cw / 4, h / 16, 3 * h / 16);
      var bottom = mean(i * cw + cw / 4, (i + 1) * cw - cw / 4, 5 * h / 16, 7 * h / 16);
      if (Math.abs(top - bottom) < 60) return null;
      word = word * 2 + (top > bottom ? 1 : 0);
    }
    var n = word >> 4;
    return (word & 15) === (((n >> 8) ^ (n >> 4) ^ n ^ 5) & 15) ? n : null;
  }

  function once(element, names, timeout, then) {
    var done = false, timer;
    function finish(name) {
      if (done) return;
      done = true;
      clearTimeout(timer);
      then(name);
    }
    names.forEach(function (name) {
      element.addEventListener(name, function () { finish(name); });
    });
    timer = setTimeout(function () { finish('timeout'); }, timeout);
  }

  // The frame on show once it is the one of the element's time, or, after
  // 2 s, whatever is on show: the engine can report a seek ended before the
  // new picture reaches what drawImage reads, so the frame read at once can
  // still be the one before the seek (through file: as well).
  // then(frame, ms waited, the frame on show at once); null for a sound.
  function frameSettled(element, then) {
    if (!element.videoWidth) return then(null, 0, null);
    var want = Math.floor(element.currentTime * FPS + 1e-6), since = performance.now();
    var first;
    (function look() {
      var frame = frameShown(element), waited = performance.now() - since;
      if (first === undefined) first = frame;
      if (frame === want || waited > 2000) return then(frame, Math.round(waited), first);
      setTimeout(look, 20);
    })();
  }

  window.checkMedia = function (spec) {
    var result = window.mediaResult = { src: spec.src, seeks: [], done: false };
    var element = document.createElement(spec.kind || 'video');
    element.preload = 'auto';
    element.muted = true;
    document.body.appendChild(element);
    var started = performance.now();
    element.src = spec.src;
    // The element goes with its clip: a player left behind holds on to
    // decoders the next one needs.
    function finish() {
      result.ms = Math.round(performance.now() - started);
      element.pause();
      element.removeAttribute('src');
      element.load();
      element.parentNode.removeChild(element);
      result.done = true;
    }
    // Now and then, mostly under load, the engine's player never ends a seek
    // although every byte it asked for was delivered (through file: as
    // well as local:); after that no seek of any player in the page ends,
    // and taking the player down can hang the page. Or it reports the seek
    // ended and keeps the picture of before it on show. The check stops
    // there, the player left as it is, for the test to try again in a new
    // viewer.
    function hung(time, what) {
      result.hung = { to: time, what: what, at: Math.round(performance.now() - started) };
      result.done = true;
    }
    function play() {
      if (spec.playFrom === undefined) return finish();
      element.currentTime = spec.playFrom;
      once(element, ['seeked', 'error'], 20000, function (name) {
        if (name === 'timeout') return hung(spec.playFrom, 'no seeked after 20 s');
        element.play();
        once(element, ['ended', 'error'], 60000, function (name) {
          result.end = name;
          result.endedAt = element.currentTime;
          finish();
        });
      });
    }
    function seek(i) {
      if (i >= spec.seeks.length) return play();
      var at = performance.now();
      var before = element.videoWidth ? frameShown(element) : null;
      element.currentTime = spec.seeks[i];
      once(element, ['seeked', 'error'], 20000, function (name) {
        if (name === 'timeout') return hung(spec.seeks[i], 'no seeked after 20 s');
        var ms = performance.now() - at;
        frameSettled(element, function (frame, settleMs, firstFrame) {
          // Another frame than the one of the time would be wrong bytes; the
          // very picture of before the seek is the engine's, as above.
          if (before !== null && frame === before && frame !== Math.floor(spec.seeks[i] * FPS))
            return hung(spec.seeks[i], 'the picture of before the seek stayed');
          result.seeks.push({ to: spec.seeks[i], event: name, ms: ms,
                              currentTime: element.currentTime, frame: frame,
                              firstFrame: firstFrame, settleMs: settleMs });
          seek(i + 1);
        });
      });
    }
    once(element, ['canplay', 'error'], 20000, function (name) {
      result.load = name;
      result.error = element.error ? element.error.code : null;
      result.duration = element.duration;
      if (name !== 'canplay') return finish();
      seek(0);
    });
  };
})();
