// The game in headless Chromium as a phone shows it (390 x 844 points, 3 pixels a point, touch),
// against a real quillora-server that serves it at /play/. Each case starts with a fresh browser
// profile; a failed case leaves the page's screenshot and console log in the output folder.
//   node tests/web/browser_test.js ROOT OUT     ROOT: https://127.0.0.1:PORT/
'use strict';
const fs = require('fs');
const path = require('path');
const {chromium} = require('playwright-core');

const [root, out] = process.argv.slice(2);
const phone = {
  viewport: {width: 390, height: 844},
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true
};
const play = root + 'play/';
const figures = {};

function rect(found) {
  if (!found) return null;
  const [x, y, width, height] = found.split(' ').map(Number);
  return {x, y, width, height};
}

// The page's probes: where the game shows `text`, or an object of that name (content points),
// or null.
async function find(page, text, contains = false) {
  return rect(await page.evaluate(
      ([t, c]) => typeof Module !== 'undefined' && Module.calledRun ?
          Module.ccall('quillora_probe_find', 'string', ['string', 'number'], [t, c ? 1 : 0]) :
          '',
      [text, contains]));
}

const findPart = (page, text) => find(page, text, true);

async function named(page, name) {
  return rect(await page.evaluate(
      (n) => typeof Module !== 'undefined' && Module.calledRun ?
          Module.ccall('quillora_probe_named', 'string', ['string'], [n]) :
          '',
      name));
}

async function waitForText(page, text, seconds = 30, probe = find) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const found = await probe(page, text);
    if (found) return found;
    if (Date.now() > until) throw new Error(`"${text}" did not show within ${seconds} s`);
    await page.waitForTimeout(50);
  }
}

// A tap with one finger at the centre of what shows `text`, through the canvas's place in the
// page, as a thumb would.
async function tap(page, text, seconds = 30, probe = find) {
  const at = await waitForText(page, text, seconds, probe);
  const box = await page.locator('#quillora').boundingBox();
  const x = box.x + (at.x + at.width / 2) * box.width / 320;
  const y = box.y + (at.y + at.height / 2) * box.height / 480;
  await page.touchscreen.tap(x, y);
}

// Once what shows `text` has stopped moving (a sliding overlay at rest).
async function settled(page, text) {
  let last = '', still = 0;
  const until = Date.now() + 5000;
  while (still < 3) {
    const at = JSON.stringify(await find(page, text));
    still = at === last ? still + 1 : 0;
    last = at;
    if (Date.now() > until) throw new Error(`"${text}" did not come to rest within 5 s`);
    await page.waitForTimeout(50);
  }
}

// A tap at a content point (a button without a label).
async function tapAt(page, x, y) {
  const box = await page.locator('#quillora').boundingBox();
  await page.touchscreen.tap(box.x + x * box.width / 320, box.y + y * box.height / 480);
}

// A first launch on this browser, to the menu; a new player agrees to the terms on the way.
async function signIn(page, player) {
  await page.goto(play);
  await tap(page, 'Continue as ' + player);
  const until = Date.now() + 30000;
  while (!(await find(page, 'No game sessions in play'))) {
    if (await find(page, 'I Agree')) await tap(page, 'I Agree');
    if (Date.now() > until) throw new Error('the menu did not show within 30 s');
    await page.waitForTimeout(50);
  }
}

// The canvas against a picture (PNG, base64) of the same size: the pixels that differ and by
// how much at most in a channel, or the two sizes when they are not the same.
function canvasAgainst(page, png) {
  return page.evaluate(async (png) => {
    const c = document.getElementById('quillora');
    const shown = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const img = new Image();
    img.src = 'data:image/png;base64,' + png;
    await img.decode();
    const o = document.createElement('canvas');
    o.width = img.width;
    o.height = img.height;
    const ctx = o.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const want = ctx.getImageData(0, 0, o.width, o.height).data;
    if (o.width !== c.width || o.height !== c.height)
      return {size: [c.width, c.height, o.width, o.height]};
    let pixels = 0, most = 0;
    for (let i = 0; i < want.length; i += 4) {
      let d = 0;
      for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(want[i + k] - shown[i + k]));
      if (d > 0) pixels++;
      most = Math.max(most, d);
    }
    return {pixels, most};
  }, png);
}

// The settings, then the phone's back key (the browser's back) to the menu, which asks the
// server again as it shows.
async function settingsAndBack(page) {
  await tapAt(page, 26, 24);
  await waitForText(page, 'Settings', 5);
  await page.goBack();
  await waitForText(page, 'No game sessions in play', 5);
}

// A game server at fault as `answer` plays it (a Playwright route handler for every API request):
// once the menu asks again, it says the server cannot be reached, within `seconds`.
async function menuSaysServerAway(page, answer, seconds) {
  await signIn(page, 'Carol Carter');
  await page.route('**/api/v1/**', answer);
  await settingsAndBack(page);
  await waitForText(page, 'The game server cannot be reached', seconds);
}

// Bytes that came over the network for the page's own files (compressed, headers included: a
// cached file costs its 304), as the browser's resource timing counts them.
async function pageBytes(page) {
  return page.evaluate(
      () => performance.getEntriesByType('navigation')
                .concat(performance.getEntriesByType('resource'))
                .filter((e) => e.name.includes('/play/'))
                .reduce((n, e) => n + e.transferSize, 0));
}

// WebAssembly memory and the JavaScript heap, in bytes.
async function memory(page) {
  return page.evaluate(() => HEAP8.buffer.byteLength + performance.memory.usedJSHeapSize);
}

async function savesSoFar(page) { return page.evaluate(() => Module.quilloraSaves || 0); }

const cases = {
  // A first launch signs in on the sign-in stand-in's sheet, agrees to the terms and reaches the
  // empty menu, sharp and letterboxed; its buttons sound; the back key goes back in the game; a
  // reload comes back to the menu as the same player, from the kept files.
  async firstLaunchThenReload(page) {
    const start = Date.now();
    await page.goto(play);
    await waitForText(page, 'Continue as Alice Archer');
    figures.signInMs = Date.now() - start;
    await tap(page, 'Continue as Alice Archer');
    await tap(page, 'I Agree');
    await waitForText(page, 'No game sessions in play');
    figures.menuMs = Date.now() - start;
    figures.firstLoadBytes = await pageBytes(page);
    figures.menuMemoryBytes = await memory(page);
    const box = await page.locator('#quillora').boundingBox();
    const pixels = await page.evaluate(() => {
      const c = document.getElementById('quillora');
      return [c.width, c.height];
    });
    // Sharp on the phone: a whole number of canvas pixels per point, letterboxed in the page.
    if (pixels[0] % 320 !== 0 || pixels[0] / 320 !== pixels[1] / 480)
      throw new Error(`the canvas is ${pixels[0]} x ${pixels[1]} pixels, not a whole scale`);
    if (Math.abs(box.width / box.height - 320 / 480) > 0.01 || box.width > 390.5)
      throw new Error(`the canvas shows at ${box.width} x ${box.height} in a 390 x 844 page`);
    // The first touches let the page make sound: the settings button clicks.
    const played = await page.evaluate(() => quillora.played);
    await settingsAndBack(page);
    await page.waitForFunction((n) => quillora.played > n, played, {timeout: 5000});
    // Once the files of the signed-in player are kept, a reload needs no sign-in.
    const kept = await savesSoFar(page);
    await page.waitForFunction((n) => (Module.quilloraSaves || 0) > n + 1, kept);
    await page.reload();
    await waitForText(page, 'No game sessions in play');
    figures.secondLoadBytes = await pageBytes(page);
    if (await find(page, 'Continue as Alice Archer'))
      throw new Error('the reload asked for the sign-in again');
  },

  // Storage refused (private browsing): the game plays on with its files in memory.
  async storageRefused(page) {
    await page.addInitScript(() => {
      IDBFactory.prototype.open =
          function() { throw new DOMException('refused by the test', 'SecurityError'); };
    });
    await signIn(page, 'Bob Baker');
  },

  // The game server goes away mid-menu: the menu keeps its list and says what is wrong, as the
  // desktop game does.
  async serverGoesAway(page) {
    await menuSaysServerAway(page, (route) => route.abort('connectionrefused'), 15);
    await tap(page, 'OK');
    await waitForText(page, 'No game sessions in play', 5);
  },

  // A server that stops answering: the requests' own time-outs end them (the browser would wait
  // for minutes), and the menu says what is wrong.
  async serverStalls(page) {
    await menuSaysServerAway(page, () => {}, 20);  // never answered
    await tap(page, 'OK');
    await waitForText(page, 'No game sessions in play', 5);
  },

  // A reply larger than any the game takes (16 MB) fails as if no reply came, as on the
  // desktop: the menu says the server cannot be reached.
  async serverSendsTooMuch(page) {
    const huge = Buffer.alloc(17 * 1024 * 1024, 'x');
    await menuSaysServerAway(
        page,
        (route) => route.fulfill({status: 200, contentType: 'application/json', body: huge}), 20);
  },

  // A server that answers pages that are not JSON (with markup in them): the menu keeps its list
  // and figures, and nothing of the reply reaches the page as HTML.
  async serverAnswersGarbage(page) {
    let dialogs = 0;
    page.on('dialog', (dialog) => {
      dialogs++;
      dialog.dismiss();
    });
    await signIn(page, 'Dave Dawson');
    let answered = 0;
    await page.route('**/api/v1/**', (route) => {
      answered++;
      route.fulfill({
        status: 200,
        contentType: 'text/html',
        body: '<img src=x onerror="alert(1)"><script>alert(2)</script>{"error": fals'
      });
    });
    await settingsAndBack(page);
    const until = Date.now() + 10000;
    while (answered === 0 && Date.now() < until) await page.waitForTimeout(50);
    if (answered === 0) throw new Error('the menu did not ask the server again');
    await waitForText(page, 'No game sessions in play', 5);
    await waitForText(page, '150', 5);
    const markup = await page.evaluate(() => document.body.innerHTML);
    if (markup.includes('onerror') || markup.includes('alert(') || dialogs > 0)
      throw new Error('the reply reached the page as HTML');
  },
  // A new player made in the sign-in sheet with the phone's keyboard: keys, text a phone's
  // keyboard gives without keys, an input method's composition, Return to the next field, a
  // paste, a tap from field to field that keeps the keyboard up; what reaches the server is what
  // was typed, and nothing typed reaches the page.
  async createPlayerInSheet(page) {
    const dialogs = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      d.dismiss().catch(() => {});
    });
    const keyboard = () => page.evaluate(() => {
      const k = document.getElementById('keyboard');
      return {focused: document.activeElement === k, type: k.type, value: k.value};
    });
    await page.goto(play);
    // The development secret's test users are listed beside the two ways in.
    await waitForText(page, 'Continue as Alice Archer');
    await tap(page, 'Create a player');
    await waitForText(page, 'Name', 10, named);
    await page.waitForFunction(
        () => document.activeElement.id === 'keyboard', null, {timeout: 15000});
    await page.keyboard.type('Zoëx');
    await page.keyboard.press('Backspace');
    await page.keyboard.insertText(' ');
    // As Android's keyboards give them: a letter that reaches the input before the page sees it,
    // and a delete with no key of its own.
    await page.evaluate(() => {
      const k = document.getElementById('keyboard');
      k.value = 'q';
      k.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: 'q'}));
    });
    await waitForText(page, 'Zoë q', 15);
    await page.evaluate(
        () => document.getElementById('keyboard')
                  .dispatchEvent(new InputEvent(
                      'beforeinput', {inputType: 'deleteContentBackward', cancelable: true})));
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.imeSetComposition', {text: 'li', selectionStart: 2, selectionEnd: 2});
    await waitForText(page, 'Zoë li', 15);  // in progress, in the field
    await cdp.send('Input.insertText', {text: '李'});
    await waitForText(page, 'Zoë 李', 15);
    await cdp.detach();
    await page.keyboard.press('Enter');
    await page.waitForFunction(
        () => document.getElementById('keyboard').type === 'password', null, {timeout: 15000});
    const password = ['<img src=x onerror=alert(1)> seven', ' oak lanterns'];
    await page.keyboard.type(password[0]);
    await page.evaluate((pasted) => {
      const data = new DataTransfer();
      data.setData('text/plain', pasted);
      document.getElementById('keyboard')
          .dispatchEvent(
              new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    }, password[1]);
    await waitForText(page, '•'.repeat(password.join('').length), 15);
    // A phone's keyboard opening makes the page smaller (interactive-widget): the game fits into
    // what is left, and the input follows its field there.
    await page.setViewportSize({width: 390, height: 500});
    const over = async () => {
      const field = await named(page, 'Password');
      const box = await page.locator('#quillora').boundingBox();
      const input = await page.locator('#keyboard').boundingBox();
      return Math.abs(input.y - (box.y + field.y * box.height / 480)) < 1 &&
          Math.abs(input.height - field.height * box.height / 480) < 1 && box.height < 500;
    };
    for (const until = Date.now() + 5000; !(await over());) {
      if (Date.now() > until) throw new Error('the keyboard\'s input is not over its field');
      await page.waitForTimeout(50);
    }
    await page.setViewportSize(phone.viewport);
    // A touch on the other field moves the keyboard there; it stays up.
    await tap(page, 'Name', 5, named);
    await page.waitForFunction(
        () => document.getElementById('keyboard').type === 'text', null, {timeout: 15000});
    let k = await keyboard();
    if (!k.focused || k.value !== '')
      throw new Error(`the keyboard's input after a tap on a field: ${JSON.stringify(k)}`);
    // What is copied from a field reaches the browser's clipboard.
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+C');
    await page.waitForFunction(
        async () => (await navigator.clipboard.readText()) === 'Zoë 李', null, {timeout: 15000});
    const created = page.waitForRequest(
        (r) => r.method() === 'POST' && new URL(r.url()).pathname.endsWith('/accounts'));
    await tap(page, 'Create a player');
    const request = await created;
    const form = new URLSearchParams(request.postData());
    if (form.get('name') !== 'Zoë 李' || form.get('password') !== password.join(''))
      throw new Error(`the sheet sent ${request.postData()}`);
    await tap(page, 'I Agree');
    await waitForText(page, 'No game sessions in play');
    k = await keyboard();
    if (k.focused) throw new Error('the keyboard stayed up on the menu');
    // The player is on the server: the same name and password sign in.
    const signedIn = await page.evaluate(async ([url, body]) => {
      const reply = await fetch(url + '/signin', {method: 'POST', body: new URLSearchParams(body)});
      return reply.status === 200 ? (await reply.json()).name : reply.status;
    }, [request.url(), request.postData()]);
    if (signedIn !== 'Zoë 李') throw new Error(`signing in again gave ${signedIn}`);
    // Nothing typed went into the page: no element of it, no dialog, the input empty.
    const elements = await page.evaluate(
        () => [...document.body.querySelectorAll('*')].map((e) => e.tagName).join(' '));
    if (elements !== 'CANVAS INPUT P SCRIPT SCRIPT' || dialogs.length || k.value !== '')
      throw new Error(`the page holds ${elements}, dialogs ${dialogs}, input "${k.value}"`);
    // The player's token is kept: a reload comes back to the menu.
    const kept = await savesSoFar(page);
    await page.waitForFunction((n) => (Module.quilloraSaves || 0) > n + 1, kept);
    await page.reload();
    await waitForText(page, 'No game sessions in play');
    if (await find(page, 'Create a player')) throw new Error('the reload asked for the sign-in');
  },

  // The photo screen's camera is the browser's picture input: a picture chosen there shows as
  // the new photo; a file that is not a picture is said to be none, and nothing is shown.
  async photoFromAFile(page) {
    await signIn(page, 'Alice Archer');  // known by now: no terms
    await tap(page, 'New Game');
    await tap(page, 'Movie stars');
    await waitForText(page, 'Use this one');
    const picture =
        path.join(process.env.QUILLORA_WEB_PLAY_DIR || 'build-web/play', 'icon-192.png');
    for (const [file, shows] of [
             [
               {name: 'notes.jpg', mimeType: 'image/jpeg', buffer: Buffer.from('not a picture')},
               'That file is not a picture.'
             ],
             [picture, null]]) {
      const chooser = page.waitForEvent('filechooser', {timeout: 10000});
      await tap(page, 'Take new picture');
      await (await chooser).setFiles(file);
      if (shows) {
        await waitForText(page, shows, 10);
      } else {
        await waitForText(page, 'newphoto', 10, named);
        if (await find(page, 'That file is not a picture.'))
          throw new Error('the picture was taken for none');
      }
    }
  },


  // Screens of the headless tour (scripts/screens, rendered by this stage's own run into
  // QUILLORA_TOUR_DIR) against the browser's canvas, both at 2 pixels a point: the same versions
  // of the same libraries, the same font and hint style, so not one pixel may differ. These are
  // the screens a fresh player reaches alike in both: nothing on them is random or the
  // player's own. Each is compared until it matches or 5 s pass (the headless tour's "settle":
  // a screen still sliding in differs). The tour is drawn in Montserrat: a build without it
  // (setup could not fetch it) draws another font, and the case says so and passes over it.
  async tourPixels(phonePage) {
    const font = path.join(
        process.env.QUILLORA_NATIVE_ASSETS || 'build/assets', 'fonts', 'Montserrat-Regular.ttf');
    if (!fs.existsSync(font)) {
      console.log(`      skipped: ${font} is missing, and the tour is drawn in it`);
      return;
    }
    const tour = process.env.QUILLORA_TOUR_DIR;
    if (!tour)
      throw new Error('QUILLORA_TOUR_DIR names no tour (tests/web/browser-stage renders one)');
    const context = await phonePage.context().browser().newContext(
        {...phone, viewport: {width: 320, height: 480}, deviceScaleFactor: 2});
    const page = await context.newPage();
    // Each screen's way there from the one before, as the tour goes.
    const screens = {
      // A player of its own, made in the sign-in sheet: the test users may have agreed to the
      // terms in the cases before, and the first terms show only to a player who has not.
      'termsfirst.png': async () => {
        await page.goto(play);
        await waitForText(page, 'Continue as Alice Archer');
        await tap(page, 'Create a player');
        await waitForText(page, 'Name', 10, named);
        await page.waitForFunction(
            () => document.activeElement.id === 'keyboard', null, {timeout: 5000});
        await page.keyboard.type('Tess Tour');
        await page.keyboard.press('Enter');
        await page.keyboard.type('pixel for pixel');
        await tap(page, 'Create a player');
        await waitForText(page, 'I Agree');
      },
      'menu_empty.png': async () => {
        await tap(page, 'I Agree');
        await waitForText(page, '150', 10);
      },
      'settings.png': async () => {
        await tapAt(page, 26, 24);
        await waitForText(page, 'About', 5);
      },
      'about.png': async () => {
        await tap(page, 'About', 5);
        await waitForText(page, 'Privacy Policy', 5);
      },
      'terms.png': async () => {
        await tap(page, 'Terms and Conditions', 5);
        await waitForText(page, 'By using Quillora you agree', 5, findPart);
      },
    };
    const failed = [];
    for (const [picture, reach] of Object.entries(screens)) {
      await reach();
      const png = fs.readFileSync(path.join(tour, picture)).toString('base64');
      let diff;
      const until = Date.now() + 5000;
      do {
        diff = await canvasAgainst(page, png);
        if (diff.size || diff.pixels === 0) break;
        await page.waitForTimeout(50);
      } while (Date.now() < until);
      if (diff.size)
        failed.push(
            `${picture}: the canvas is ${diff.size[0]} x ${diff.size[1]}, the tour's ` +
            `picture ${diff.size[2]} x ${diff.size[3]}`);
      else if (diff.pixels !== 0) {
        failed.push(`${picture}: ${diff.pixels} pixels differ, by up to ${diff.most} in a channel`);
        await page.screenshot({path: path.join(out, `tourPixels-${picture}`)}).catch(() => {});
      }
    }
    await context.close();
    if (failed.length) throw new Error(failed.join('; '));
  },

  // A round against a desktop player: Alice in the browser starts a game with her friend Bob,
  // draws the first celebrity with her finger over his picture and sends it; Bob, on the
  // headless desktop game, passes and draws her back; the push brings Alice her turn at once,
  // she sees the answer, and buys ten bombs.
  async roundWithDesktopPlayer(page) {
    await signIn(page, 'Alice Archer');
    await tap(page, 'New Game');
    await tap(page, 'Movie stars');
    await tap(page, 'Use this one');
    await tap(page, 'Friend');
    await tap(page, 'Invite Bob Baker');
    await waitForText(page, 'A game session has now been started with Bob');
    await tap(page, 'OK');
    await tap(page, 'make Bob famous');
    await tap(page, 'celebrity', 10, named);
    await waitForText(page, 'Undo', 10);
    await waitForText(page, 'opponentpicture', 10, named);
    const under = () => page.evaluate(() => {
      const c = document.getElementById('quillora');
      const k = c.width / 320;
      return Array.from(c.getContext('2d').getImageData(160 * k, 300 * k, 1, 1).data).join();
    });
    const before = await under();
    await stroke(page, [100, 300], [220, 300], 12);
    // The stroke is on the canvas under the finger's way.
    const until = Date.now() + 5000;
    while ((await under()) === before) {
      if (Date.now() > until) throw new Error('the stroke did not show on the canvas');
      await page.waitForTimeout(20);
    }
    await tap(page, 'Send');
    await waitForText(page, 'Drawing sent, now wait for them to guess!', 10);
    await tap(page, 'OK');
    await waitForText(page, 'I am waiting for Bob to guess', 30);

    await desktopPlayer('bob', path.join(__dirname, 'desktop_bob.txt'));
    // The menu lists again every 30 s; the push brings the turn well before that.
    await tap(page, 'Guess who Bob\'s turned you into', 5);
    await tap(page, 'Pass', 10);
    await waitForText(page, 'The answer was', 10);
    await tap(page, 'OK');

    // A purchase: ten bombs for 100 coins, from the shop that slides over the menu.
    await tap(page, 'SHOP', 10);
    await waitForText(page, 'Bombs x 10', 5);
    await settled(page, '100 coins');
    await tap(page, '100 coins');
    await tap(page, 'OK, Buy now', 5);
    await waitForText(page, '13', 10);
  },
};

// Figures, not a test: run only when named (QUILLORA_WEB_CASES=drawFigures). A touch move on
// the drawing screen to the frame that shows it, from the event's time to the frame's pixels
// put on the canvas (the browser's performance timeline), over a drawing of 100 and of 20,000
// points; and the memory after the 20,000.
const figureCases = {
  async drawFigures(page) {
    // The engine's own work for a move, without the browser's frame cadence: from the move's
    // arrival at the page to the end of the animation frame's callback (the engine's turn) that
    // shows it, the one in which the probe's pending move (quillora.moveAt) is shown.
    await page.addInitScript(() => {
      window.moveWork = [];
      moveWork.arrived = null;
      addEventListener('pointermove', () => {
        if (moveWork.arrived === null) moveWork.arrived = performance.now();
      }, true);
      const frame = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => frame((time) => {
        const pending = typeof quillora !== 'undefined' && quillora.moveAt !== null;
        callback(time);
        if (pending && quillora.moveAt === null && moveWork.arrived !== null) {
          if (moveWork.length < 100000) moveWork.push(performance.now() - moveWork.arrived);
          moveWork.arrived = null;
        }
      });
    });
    const other = await page.context().browser().newContext(phone);
    await signIn(await other.newPage(), 'Bob Baker');
    await other.close();
    await signIn(page, 'Alice Archer');
    await tap(page, 'New Game');
    await tap(page, 'Movie stars');
    await tap(page, 'Use this one');
    await tap(page, 'Friend');
    await tap(page, 'Invite Bob Baker');
    await waitForText(page, 'A game session has now been started with Bob');
    await tap(page, 'OK');
    await tap(page, 'make Bob famous');
    await tap(page, 'celebrity', 10, named);
    await waitForText(page, 'opponentpicture', 10, named);
    const measure = async () => {
      await page.evaluate(() => {
        quillora.moveToFrame = [];
        moveWork.length = 0;
        moveWork.arrived = null;
      });
      await stroke(page, [60, 150], [260, 330], 100, true);
      return page.evaluate(() => {
        const figure = (times) => {
          const t = times.slice().sort((a, b) => a - b);
          return {
            moves: t.length,
            medianMs: +t[Math.floor(t.length / 2)].toFixed(3),
            p90Ms: +t[Math.floor(t.length * 0.9)].toFixed(3)
          };
        };
        return {toFrame: figure(quillora.moveToFrame), work: figure(moveWork)};
      });
    };
    const at100 = await measure();
    figures.moveToFrameAt100 = at100.toFrame;
    figures.moveWorkAt100 = at100.work;
    // 20,000 points more, as 200 strokes of 100 moves, straight into the page's pointer events.
    await page.evaluate(async () => {
      const c = document.getElementById('quillora');
      const r = c.getBoundingClientRect();
      const at = (x, y) => ({
        clientX: r.left + x * r.width / 320,
        clientY: r.top + y * r.height / 480,
        pointerId: 77,
        pointerType: 'touch',
        isPrimary: true,
        bubbles: true
      });
      for (let s = 0; s < 200; s++) {
        const y = 110 + (s % 50) * 4;
        c.dispatchEvent(new PointerEvent('pointerdown', at(40, y)));
        for (let i = 1; i <= 100; i++)
          c.dispatchEvent(new PointerEvent('pointermove', at(40 + i * 2.4, y + (i % 7))));
        c.dispatchEvent(new PointerEvent('pointerup', at(280, y)));
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      }
    });
    const at20000 = await measure();
    figures.moveToFrameAt20000 = at20000.toFrame;
    figures.moveWorkAt20000 = at20000.work;
    figures.drawingMemoryBytes = await memory(page);
    // The native figure of the same work, from this run's bench_draw (the stage runs it).
    if (process.env.QUILLORA_NATIVE_DRAW) {
      const native = {};
      for (const b of JSON.parse(fs.readFileSync(process.env.QUILLORA_NATIVE_DRAW)).benchmarks)
        native[b.name.split('/')[1]] = +(b.real_time / 1000).toFixed(4);
      figures.nativeDrawMoveMs = native;
      const work = figures.moveWorkAt20000.medianMs;
      console.log(
          `      a move's work, median: ${figures.moveWorkAt100.medianMs} ms at 100 points, ` +
          `${work} ms at 20,000 (${(work / figures.moveWorkAt100.medianMs).toFixed(2)}x); ` +
          `native BM_DrawMove ${native['100']} / ${native['20000']} ms ` +
          `(the browser ${(work / native['20000']).toFixed(2)}x at 20,000)`);
    }
  },
};

// The headless desktop game as player NAME (a test user), running a UI script to its end.
function desktopPlayer(name, script) {
  const {spawn} = require('child_process');
  const home = fs.mkdtempSync(path.join(out, `desktop-${name}-`));
  return new Promise((resolve, reject) => {
    const game = spawn(
        process.env.QUILLORA_GAME,
        [
          '--headless', '--profile', name, '--fb-user', name, '--server', root, '--ca-file',
          process.env.QUILLORA_CA_FILE, '--script', script
        ],
        {
          env: {
            ...process.env,
            XDG_DATA_HOME: path.join(home, 'data'),
            XDG_CACHE_HOME: path.join(home, 'cache')
          },
          stdio: ['ignore', 'pipe', 'pipe']
        });
    let said = '';
    game.stdout.on('data', (d) => {
      said += d;
    });
    game.stderr.on('data', (d) => {
      said += d;
    });
    const timer = setTimeout(() => game.kill(), 90000);
    game.on('exit', (code) => {
      clearTimeout(timer);
      if (code === 0) return resolve();
      fs.writeFileSync(path.join(out, `desktop-${name}.log`), said);
      reject(new Error(
          `the desktop game of ${name} ended with ${code}: ` +
          said.trim().split('\n').slice(-3).join(' / ')));
    });
  });
}

// One finger down at `from`, moved in `steps` to `to`, lifted: touch events as a phone's
// browser gets them (through the DevTools protocol, which Playwright's touchscreen lacks).
async function stroke(page, from, to, steps, eachFrame = false) {
  const box = await page.locator('#quillora').boundingBox();
  const at = ([x, y]) => [{x: box.x + x * box.width / 320, y: box.y + y * box.height / 480, id: 1}];
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: at(from)});
  for (let i = 1; i <= steps; i++) {
    const p = [from[0] + (to[0] - from[0]) * i / steps, from[1] + (to[1] - from[1]) * i / steps];
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: at(p)});
    // A move a frame, as a finger gives them, each shown before the next comes.
    if (eachFrame)
      await page.evaluate(
          () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  }
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await cdp.detach();
}

async function main() {
  fs.mkdirSync(out, {recursive: true});
  // The server's own certificate is trusted by its key (QUILLORA_WEB_SPKI), as a phone trusts a
  // certificate installed on it: with a certificate error the browser would keep nothing in its
  // cache, and a second load would cost as much as the first.
  const browser = await chromium.launch({
    executablePath: process.env.QUILLORA_CHROMIUM || '/usr/bin/chromium',
    args: [
      '--no-sandbox', '--disable-gpu',
      '--ignore-certificate-errors-spki-list=' + process.env.QUILLORA_WEB_SPKI
    ]
  });
  let failed = 0;
  const only = process.env.QUILLORA_WEB_CASES ? process.env.QUILLORA_WEB_CASES.split(',') : null;
  const named = only ? {...cases, ...figureCases} : cases;
  for (const [name, run] of Object.entries(named)) {
    if (only && !only.includes(name)) continue;
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    const log = [];
    page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
    page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
    const started = Date.now();
    try {
      await run(page);
      console.log(`ok    ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed++;
      console.log(`FAIL  ${name}: ${error.message}`);
      await page.screenshot({path: path.join(out, `${name}.png`)}).catch(() => {});
      fs.writeFileSync(path.join(out, `${name}.console.txt`), log.join('\n') + '\n');
      console.log(`      screenshot and console log: ${path.join(out, name)}.{png,console.txt}`);
    }
    await context.close();
  }
  await browser.close();
  fs.writeFileSync(path.join(out, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
  console.log('figures: ' + JSON.stringify(figures));
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(2);
});
