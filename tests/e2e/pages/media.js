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

  // Sets the element's time and waits for the seek to end. A seek that has
  // not ended after 20 s is asked for once more, to the same time: under
  // load the engine's player now and then leaves a seek hanging with every
  // byte it asked for delivered. then(name, stalled) gets the last event
  // and whether the first try hung.
  function seekTo(element, time, then) {
    element.currentTime = time;
    once(element, ['seeked', 'error'], 20000, function (name) {
      if (name !== 'timeout') return then(name, false);
      element.currentTime = time;
      once(element, ['seeked', 'error'], 20000, function (again) { then(again, true); });
    });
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
    function play() {
      if (spec.playFrom === undefined) return finish();
      seekTo(element, spec.playFrom, function (name, stalled) {
        result.playSeek = { event: name, stalled: stalled };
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
      seekTo(element, spec.seeks[i], function (name, stalled) {
        result.seeks.push({ to: spec.seeks[i], event: name, stalled: stalled,
                            ms: performance.now() - at, currentTime: element.currentTime,
                            frame: element.videoWidth ? frameShown(element) : null });
        seek(i + 1);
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
