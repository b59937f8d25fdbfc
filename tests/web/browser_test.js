// The game in headless Chromium as a phone shows it (390 x 844 points, 3 pixels a point, touch),
// against a real quillora-server that serves it at /play/. Each case starts with a fresh browser
// profile; a failed case leaves the page's screenshot and console log in the output folder.
//   node tests/web/browser_test.js ROOT OUT     ROOT: https://127.0.0.1:PORT/
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const [root, out] = process.argv.slice(2);
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
  hasTouch: true, ignoreHTTPSErrors: true };
const play = root + 'play/';
const figures = {};

// The page's text probe: where the game shows `text` (content points), or null.
async function find(page, text, contains = false) {
  const found = await page.evaluate(([t, c]) =>
    typeof Module !== 'undefined' && Module.calledRun
      ? Module.ccall('quillora_probe_find', 'string', ['string', 'number'], [t, c ? 1 : 0]) : '',
  [text, contains]);
  if (!found) return null;
  const [x, y, width, height] = found.split(' ').map(Number);
  return { x, y, width, height };
}

async function waitForText(page, text, seconds = 30) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const found = await find(page, text);
    if (found) return found;
    if (Date.now() > until) throw new Error(`"${text}" did not show within ${seconds} s`);
    await page.waitForTimeout(50);
  }
}

// A tap with one finger at the centre of what shows `text`, through the canvas's place in the
// page, as a thumb would.
async function tap(page, text, seconds = 30) {
  const at = await waitForText(page, text, seconds);
  const box = await page.locator('#quillora').boundingBox();
  const x = box.x + (at.x + at.width / 2) * box.width / 320;
  const y = box.y + (at.y + at.height / 2) * box.height / 480;
  await page.touchscreen.tap(x, y);
}

async function savesSoFar(page) {
  return page.evaluate(() => Module.quilloraSaves || 0);
}

const cases = {
  // A first launch signs in on the sign-in stand-in's sheet, agrees to the terms and reaches the
  // empty menu; a reload comes back to the menu as the same player, from the kept files.
  async firstLaunchThenReload(page) {
    const start = Date.now();
    await page.goto(play);
    await waitForText(page, 'Continue as Alice Archer');
    figures.signInMs = Date.now() - start;
    await tap(page, 'Continue as Alice Archer');
    await tap(page, 'I Agree');
    await waitForText(page, 'No game sessions in play');
    figures.menuMs = Date.now() - start;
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
    // Once the files of the signed-in player are kept, a reload needs no sign-in.
    const kept = await savesSoFar(page);
    await page.waitForFunction((n) => (Module.quilloraSaves || 0) > n + 1, kept);
    await page.reload();
    await waitForText(page, 'No game sessions in play');
    if (await find(page, 'Continue as Alice Archer'))
      throw new Error('the reload asked for the sign-in again');
  },

  // Storage refused (private browsing): the game plays on with its files in memory.
  async storageRefused(page) {
    await page.addInitScript(() => {
      IDBFactory.prototype.open = function() {
        throw new DOMException('refused by the test', 'SecurityError');
      };
    });
    await page.goto(play);
    await tap(page, 'Continue as Bob Baker');
    await tap(page, 'I Agree');
    await waitForText(page, 'No game sessions in play');
  },
};

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const browser = await chromium.launch({ executablePath: process.env.QUILLORA_CHROMIUM ||
    '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  let failed = 0;
  const only = process.env.QUILLORA_WEB_CASES ? process.env.QUILLORA_WEB_CASES.split(',') : null;
  for (const [name, run] of Object.entries(cases)) {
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
      await page.screenshot({ path: path.join(out, `${name}.png`) }).catch(() => {});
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
