// The browser's side of the web backend: the canvas, its input, fetch and the back key. The game
// pulls from these queues once a frame (input, finished requests), so every handler still runs
// inside the engine's turn, in the order the events came, as on the desktop.
mergeInto(LibraryManager.library, {
  $quillora: {
    canvas: null,
    context: null,
    input: [],         // [kind, x, y, text]: see web_backend.cpp for the kinds
    text: null,        // the text of the event last taken from `input`
    keyboard: null,    // the hidden <input> that has the page's focus while a field is typed in
    typing: false,     // whether a field of the game has the keyboard
    composing: false,  // the input method has text in progress
    pointer: null,     // the one pointer that draws: the first finger, or the left mouse button
    fetches: {},       // id -> {controller, timers}
    finished: [],      // replies waiting for the game
    audio: null,       // the AudioContext, made with the first sound
    sounds: [],        // handle - 1 -> its decoded AudioBuffer (null until decoded)
    played: 0,         // sounds started, for the tests
    moveAt: null,      // when the oldest touch move not yet shown came (the event's time)
    moveToFrame: [],   // move -> the frame that shows it, in ms (the performance timeline)
  },

  quillora_canvas_open__deps: ['$quillora', '$quilloraKeyboardOpen'],
  quillora_canvas_open: function() {
    var q = quillora;
    q.canvas = document.getElementById('quillora');
    q.context = q.canvas.getContext('2d', {alpha: false});
    var toContent = function(e) {
      var r = q.canvas.getBoundingClientRect();
      return [(e.clientX - r.left) * 320 / r.width, (e.clientY - r.top) * 480 / r.height];
    };
    var push = function(kind, e) {
      var p = toContent(e);
      q.input.push([kind, p[0], p[1]]);
    };
    // Touches and the mouse as one: only the first pointer down draws; fingers that come while
    // it is down are ignored, as on the phone.
    q.canvas.addEventListener('pointerdown', function(e) {
      // Browsers let a page make sound only after the player touched it.
      if (q.audio && q.audio.state === 'suspended') q.audio.resume();
      if (q.pointer !== null || (e.pointerType === 'mouse' && e.button !== 0)) return;
      q.pointer = e.pointerId;
      try {
        q.canvas.setPointerCapture(e.pointerId);
      } catch (error) {
        // A pointer the browser no longer knows: its events come to the canvas all the same.
      }
      push(1, e);
      e.preventDefault();
    });
    q.canvas.addEventListener('pointermove', function(e) {
      if (e.pointerId !== q.pointer) return;
      var events = e.getCoalescedEvents ? e.getCoalescedEvents() : [];
      if (events.length === 0) events = [e];
      for (var i = 0; i < events.length; ++i) push(2, events[i]);
      if (q.moveAt === null) q.moveAt = e.timeStamp;
      e.preventDefault();
    });
    var end = function(kind) {
      return function(e) {
        if (e.pointerId !== q.pointer) return;
        q.pointer = null;
        push(kind, e);
        e.preventDefault();
      };
    };
    q.canvas.addEventListener('pointerup', end(3));
    q.canvas.addEventListener('pointercancel', end(4));
    q.canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    window.addEventListener('resize', function() { q.input.push([6, 0, 0]); });
    document.addEventListener('visibilitychange', function() {
      if (document.visibilityState === 'visible') q.input.push([7, 0, 0]);
    });
    // The phone's back key is the browser's back: one history entry of our own, taken again
    // each time it is used, so back reaches the game until the game itself lets go.
    history.pushState({quillora: true}, '');
    window.addEventListener('popstate', function() {
      q.input.push([5, 0, 0]);
      history.pushState({quillora: true}, '');
    });
    window.addEventListener('keydown', function(e) {
      if (e.key === 'Escape' && !e.repeat) q.input.push([5, 0, 0]);
    });
    quilloraKeyboardOpen(q);
  },

  // The keyboard's way in: a hidden input that never shows what is typed. Each thing the player
  // types is taken out of it as it comes and queued for the game's field, which draws it; the
  // input itself stays empty, so nothing typed is ever put into the page.
  $quilloraKeyboardOpen__deps: ['$quillora'],
  $quilloraKeyboardOpen: function(q) {
    var input = document.getElementById('keyboard');
    if (!input) return;
    q.keyboard = input;
    var text = function(s) {
      if (s) q.input.push([8, 0, 0, s]);
    };
    var key = function(name, e) {
      q.input.push(
          [10, (e && (e.ctrlKey || e.metaKey) ? 1 : 0) | (e && e.shiftKey ? 2 : 0), 0, name]);
    };
    var keys = {
      Backspace: 'backspace',
      Delete: 'delete',
      ArrowLeft: 'left',
      ArrowRight: 'right',
      ArrowUp: 'up',
      ArrowDown: 'down',
      Home: 'home',
      End: 'end',
      Enter: 'return'
    };
    input.addEventListener('keydown', function(e) {
      // Keys of the input method's composition are its own.
      if (e.isComposing || q.composing || e.keyCode === 229) return;
      var name = keys[e.key];
      if (name) {
        key(name, e);
        e.preventDefault();
      } else if ((e.ctrlKey || e.metaKey) && /^[acx]$/i.test(e.key)) {
        key(e.key.toLowerCase(), e);
        e.preventDefault();
      } else if (e.key === 'Tab' || ((e.ctrlKey || e.metaKey) && !/^v$/i.test(e.key))) {
        // Tab would take the page's focus (and a phone's keyboard) from the field; Ctrl+Z and
        // the like are the input's own undo, of an input that holds nothing.
        e.preventDefault();
      }
      // Paste (ctrl+v) goes on to the browser, which brings it as a paste event.
    });
    // What a keyboard types without a key event of its own (a phone's keys, autocorrection,
    // dictation, a password manager): taken before it reaches the input where the browser lets
    // us, otherwise taken out of the input just after.
    input.addEventListener('beforeinput', function(e) {
      if (e.isComposing || q.composing || e.inputType === 'insertCompositionText') return;
      var t = e.inputType;
      if (t === 'deleteContentBackward' || t === 'deleteWordBackward' ||
          t === 'deleteSoftLineBackward') {
        key('backspace');
      } else if (t === 'deleteContentForward' || t === 'deleteWordForward') {
        key('delete');
      } else if (t === 'insertLineBreak' || t === 'insertParagraph') {
        key('return');
      } else if (e.cancelable && (e.data || e.dataTransfer)) {
        text(e.data || e.dataTransfer.getData('text/plain'));
      } else {
        return;  // it reaches the input, and the input's handler takes it out
      }
      if (e.cancelable) e.preventDefault();
    });
    input.addEventListener('input', function() {
      if (q.composing) return;
      text(input.value);
      input.value = '';
    });
    input.addEventListener('paste', function(e) {
      text(e.clipboardData ? e.clipboardData.getData('text/plain') : '');
      e.preventDefault();
    });
    // Composition (Chinese, Japanese, Korean, and a phone's word suggestions): shown in the
    // field as it goes, committed at its end.
    input.addEventListener('compositionstart', function() { q.composing = true; });
    input.addEventListener('compositionupdate', function(e) {
      q.input.push([9, 0, 0, e.data || '']);
    });
    input.addEventListener('compositionend', function(e) {
      q.composing = false;
      q.input.push([9, 0, 0, '']);
      text(e.data);
      input.value = '';
    });
    // A tap on the game while a field has the keyboard keeps the input focused: the field it
    // lands on takes the keyboard, or the game takes it away.
    var keep = function(e) {
      if (q.typing) e.preventDefault();
    };
    q.canvas.addEventListener('mousedown', keep);
    q.canvas.addEventListener('pointerdown', function() {
      // Within the tap, where a phone lets a page open its keyboard.
      if (q.typing && document.activeElement !== input) input.focus({preventScroll: true});
    });
  },

  // Where the field with the keyboard is, in CSS pixels of the page; `shown` 0 when none has it.
  quillora_keyboard_follow__deps: ['$quillora'],
  quillora_keyboard_follow: function(shown, password, x, y, width, height) {
    var q = quillora;
    var input = q.keyboard;
    if (!input) return;
    q.typing = !!shown;
    if (!shown) {
      q.composing = false;
      input.value = '';
      if (document.activeElement === input) input.blur();
      input.style.left = '-10000px';
      return;
    }
    var type = password ? 'password' : 'text';
    if (input.type !== type) input.type = type;
    input.autocomplete = password ? 'current-password' : 'username';
    input.style.left = x + 'px';
    input.style.top = y + 'px';
    input.style.width = width + 'px';
    input.style.height = height + 'px';
    if (document.activeElement !== input) input.focus({preventScroll: true});
  },

  quillora_clipboard_write: function(text) {
    var s = UTF8ToString(text);
    if (navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(s).catch(function() {});
  },

  // The page's size in CSS pixels and its device pixel ratio.
  quillora_canvas_viewport__deps: ['$quillora'],
  quillora_canvas_viewport: function(out) {
    HEAPF64[(out >> 3)] = window.innerWidth;
    HEAPF64[(out >> 3) + 1] = window.innerHeight;
    HEAPF64[(out >> 3) + 2] = window.devicePixelRatio || 1;
  },

  // The canvas holds the frame's pixels as they are; CSS places and scales it in the page.
  quillora_canvas_place__deps: ['$quillora'],
  quillora_canvas_place: function(width, height, x, y, cssWidth, cssHeight) {
    var c = quillora.canvas;
    if (c.width !== width) c.width = width;
    if (c.height !== height) c.height = height;
    c.style.left = x + 'px';
    c.style.top = y + 'px';
    c.style.width = cssWidth + 'px';
    c.style.height = cssHeight + 'px';
  },

  // `pixels`: width x height RGBA, rows packed.
  quillora_canvas_put__deps: ['$quillora'],
  quillora_canvas_put: function(pixels, x, y, width, height) {
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    quillora.context.putImageData(new ImageData(bytes, width, height), x, y);
  },

  // A frame shown: what it took since the move it shows came.
  quillora_canvas_shown__deps: ['$quillora'],
  quillora_canvas_shown: function() {
    var q = quillora;
    if (q.moveAt === null) return;
    if (q.moveToFrame.length < 100000) q.moveToFrame.push(performance.now() - q.moveAt);
    q.moveAt = null;
  },

  // The next input event: its kind (0 when there is none), and its content point in out[0..1].
  quillora_input_next__deps: ['$quillora'],
  quillora_input_next: function(out) {
    var e = quillora.input.shift();
    if (!e) return 0;
    quillora.text = e.length > 3 ? e[3] : null;
    HEAPF64[(out >> 3)] = e[1];
    HEAPF64[(out >> 3) + 1] = e[2];
    return e[0];
  },

  // The text of the event quillora_input_next gave last, in memory the game frees (0: none).
  quillora_input_text__deps: ['$quillora'],
  quillora_input_text: function() {
    var s = quillora.text;
    quillora.text = null;
    if (s === null) return 0;
    var size = lengthBytesUTF8(s) + 1;
    var p = _malloc(size);
    stringToUTF8(s, p, size);
    return p;
  },

  // A sound file's bytes, decoded by the browser (mp3 among others) into a buffer to play any
  // number of times; a sound that does not decode stays silent. Returns its handle.
  quillora_audio_load__deps: ['$quillora'],
  quillora_audio_load: function(bytes, length) {
    var q = quillora;
    var AudioContextType = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextType) return 0;
    if (!q.audio) q.audio = new AudioContextType();
    var handle = q.sounds.push(null);
    var data = HEAPU8.slice(bytes, bytes + length).buffer;
    q.audio.decodeAudioData(data).then(
        function(buffer) { q.sounds[handle - 1] = buffer; }, function() {});
    return handle;
  },

  quillora_audio_play__deps: ['$quillora'],
  quillora_audio_play: function(handle) {
    var q = quillora;
    var buffer = q.sounds[handle - 1];
    if (!buffer || q.audio.state !== 'running') return;
    var source = q.audio.createBufferSource();
    source.buffer = buffer;
    source.connect(q.audio.destination);
    source.start();
    q.played++;
  },

  // The phone's camera or its photos, as the browser offers them for a picture input. It opens
  // within the tap that asked for it (the game's turn runs in the same animation frame), so the
  // browser lets it. The chosen file goes into the in-memory files at `folder`; out of the file
  // sheet comes 1 (a photo: its path), 2 (none: cancelled, or too large to take), 0 (not yet).
  quillora_camera_open__deps: ['$quillora'],
  quillora_camera_open: function(folder, maxBytes) {
    var q = quillora;
    var dir = UTF8ToString(folder);
    var input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/*';
    input.setAttribute('capture', 'environment');
    q.photo = null;
    var done = function(path) {
      if (q.photo === null) q.photo = path;
    };
    input.addEventListener('cancel', function() { done(''); });
    input.addEventListener('change', function() {
      var file = input.files && input.files[0];
      if (!file || file.size > maxBytes) return done('');
      file.arrayBuffer().then(
          function(data) {
            var ext = (/\.(jpe?g|png)$/i.exec(file.name) || ['', 'jpg'])[1].toLowerCase();
            var path = dir + '/photo-' + Date.now() + '.' + ext;
            try {
              FS.mkdirTree(dir);
              FS.writeFile(path, new Uint8Array(data));
              done(path);
            } catch (e) {
              done('');
            }
          },
          function() { done(''); });
    });
    input.click();
  },

  quillora_camera_take__deps: ['$quillora'],
  quillora_camera_take: function(out, size) {
    var q = quillora;
    if (q.photo === null || q.photo === undefined) return 0;
    var path = q.photo;
    q.photo = undefined;
    if (!path) return 2;
    stringToUTF8(path, out, size);
    return 1;
  },

  quillora_leave: function() {
    // The game let go of the back key: the browser's back goes where the player came from.
    history.go(-2);
  },

  // One request through fetch. `timeoutMs` 0: none; the connect time-out runs until the reply's
  // headers come. The body is read as it comes and the request fails once it passes maxBytes.
  quillora_fetch_start__deps: ['$quillora'],
  quillora_fetch_start: function(
      id, method, url, headers, body, bodyLength, hasBody, timeoutMs, connectMs, maxBytes) {
    var q = quillora;
    var controller = new AbortController();
    var entry = {controller: controller, timers: [], why: ''};
    q.fetches[id] = entry;
    var abort = function(why) {
      return function() {
        entry.why = why;
        controller.abort();
      };
    };
    if (timeoutMs > 0) entry.timers.push(setTimeout(abort('the request timed out'), timeoutMs));
    var connectTimer = setTimeout(abort('the server did not answer in time'), connectMs);
    entry.timers.push(connectTimer);
    var init = {
      method: UTF8ToString(method),
      headers: JSON.parse(UTF8ToString(headers)),
      signal: controller.signal,
      redirect: 'follow',
      cache: 'no-store',
      credentials: 'omit'
    };
    if (hasBody) init.body = HEAPU8.slice(body, body + bodyLength);
    var finish = function(status, names, chunks, error) {
      if (!q.fetches[id]) return;
      entry.timers.forEach(clearTimeout);
      delete q.fetches[id];
      q.finished.push({id: id, status: status, headers: names, chunks: chunks, error: error});
    };
    fetch(UTF8ToString(url), init)
        .then(function(reply) {
          clearTimeout(connectTimer);
          var names = '';
          reply.headers.forEach(function(value, name) { names += name + ': ' + value + '\n'; });
          var chunks = [], received = 0;
          var reader = reply.body ? reply.body.getReader() : null;
          var more = function() {
            if (!reader) return finish(reply.status, names, chunks, '');
            return reader.read().then(function(part) {
              if (part.done) return finish(reply.status, names, chunks, '');
              received += part.value.length;
              if (received > maxBytes) {
                entry.why = 'the reply is larger than ' + maxBytes + ' bytes';
                controller.abort();
                return finish(-1, '', [], entry.why);
              }
              chunks.push(part.value);
              return more();
            });
          };
          return more();
        })
        .catch(function(
            error) { finish(-1, '', [], entry.why || String(error && error.message || error)); });
  },

  quillora_fetch_cancel__deps: ['$quillora'],
  quillora_fetch_cancel: function(id) {
    var entry = quillora.fetches[id];
    if (!entry) return;
    entry.timers.forEach(clearTimeout);
    delete quillora.fetches[id];
    entry.controller.abort();
  },

  // The next finished request, copied into memory the game frees: out[0] status, out[1] body,
  // out[2] its length, out[3] the headers ("name: value" lines), out[4] the error. Returns its id,
  // or 0 when none has finished.
  quillora_fetch_next__deps: ['$quillora'],
  quillora_fetch_next: function(out) {
    var done = quillora.finished.shift();
    if (!done) return 0;
    var length = 0;
    done.chunks.forEach(function(c) { length += c.length; });
    var body = _malloc(length + 1);
    var at = body;
    done.chunks.forEach(function(c) {
      HEAPU8.set(c, at);
      at += c.length;
    });
    var text = function(s) {
      var size = lengthBytesUTF8(s) + 1;
      var p = _malloc(size);
      stringToUTF8(s, p, size);
      return p;
    };
    HEAP32[(out >> 2)] = done.status;
    HEAP32[(out >> 2) + 1] = body;
    HEAP32[(out >> 2) + 2] = length;
    HEAP32[(out >> 2) + 3] = text(done.headers);
    HEAP32[(out >> 2) + 4] = text(done.error);
    return done.id;
  },
});
