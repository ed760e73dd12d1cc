/*
 * Behaviour of individual pages: the window.open button and the folder
 * listing shown through the viewer's local: scheme.
 */
(function (window, document) {
  'use strict';

  // file:///C:/Books/Seasons/flipbook.html -> local://C/Books/Seasons/
  // Percent escapes in location.href are already UTF-8 and the scheme
  // decodes them, so they pass through untouched. Two characters need help:
  // the scheme reads '+' as a space, and Chromium leaves a '%' from a folder
  // name such as "100% Books" bare, which the scheme would misread.
  // Anything that is not a file on a drive letter (a UNC share, http, a
  // Unix path) has no such folder.
  function folderUrl(href) {
    var s = String(href || '');
    var cut = s.search(/[?#]/);
    if (cut >= 0) {
      s = s.slice(0, cut);
    }
    var m = /^file:\/\/(?:localhost)?\/([A-Za-z]):\/(.*)$/i.exec(s);
    if (!m) {
      return null;
    }
    var rest = m[2];
    var slash = rest.lastIndexOf('/');
    var dir = slash >= 0 ? rest.slice(0, slash + 1) : '';
    dir = dir.replace(/\+/g, '%2B').replace(/%(?![0-9A-Fa-f]{2})/g, '%25');
    return 'local://' + m[1] + '/' + dir;
  }

  function setText(el, text) {
    if (!el) {
      return;
    }
    el.innerHTML = '';
    el.appendChild(document.createTextNode(text));
  }

  function initShelf() {
    var shelf = document.getElementById('shelf');
    if (!shelf) {
      return;
    }
    var href = window.location.href;
    var url = folderUrl(href);
    var origin = href.split('#')[0].split('?')[0];
    setText(document.getElementById('shelf-origin'), origin);
    if (!url) {
      setText(document.getElementById('shelf-path'), 'No folder to show');
      return;
    }
    setText(document.getElementById('shelf-path'), url);
    var frame = document.createElement('iframe');
    frame.setAttribute('title', 'Folder of this publication');
    frame.setAttribute('tabindex', '-1');
    frame.src = url;
    shelf.querySelector('.shelf-window').appendChild(frame);
    shelf.className += ' has-frame';
  }

  function initWindowButtons() {
    var buttons = document.querySelectorAll('[data-open-window]');
    for (var i = 0; i < buttons.length; i++) {
      buttons[i].addEventListener('click', function (e) {
        e.preventDefault();
        window.open(this.getAttribute('data-open-window'), '_blank');
      }, false);
    }
  }

  function init() {
    initShelf();
    initWindowButtons();
  }

  window.flipbookPages = { folderUrl: folderUrl };

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', init, false);
  } else {
    init();
  }
})(window, document);
