// The time-to-page bench's browser: headless chromium started once, then for each share page
// URL read on stdin (one a line) a fresh tab opens it, plays its video muted and answers, one
// line each, "played <ms>" once the first picture is presented (or "error <why>"). The time
// counts from the line's arrival.
// argv: <folder holding node_modules/puppeteer-core> <chromium> <fresh profile folder>
const [, , peer, chromiumPath, profile] = process.argv;
const path = require('path');
const chromium = require(path.join(__dirname, '../tests/support/headless-chromium.js'));
const readline = require('readline');

async function main() {
  const browser = await chromium.launch(peer, chromiumPath, profile, ['--mute-audio', '--autoplay-policy=no-user-gesture-required']);
  console.log('ready');
  const lines = readline.createInterface({input: process.stdin});
  for await (const url of lines) {
    if (!url) continue;
    const t0 = Date.now();
    let page;
    try {
      page = await browser.newPage();
      await page.goto(url, {waitUntil: 'domcontentloaded', timeout: 60000});
      await page.evaluate(() => new Promise((resolve, reject) => {
        const v = document.querySelector('video');
        if (!v) return reject(new Error('no video on the page'));
        v.muted = true;
        v.addEventListener('error', () => reject(new Error(`video error ${v.error && v.error.code}`)), {once: true});
        if (v.requestVideoFrameCallback) v.requestVideoFrameCallback(() => resolve());
        else v.addEventListener('timeupdate', () => v.currentTime > 0 && resolve());
        v.play().catch(reject);
      }));
      console.log(`played ${Date.now() - t0}`);
    } catch (e) {
      console.log(`error ${String(e && e.message || e).replace(/\n/g, ' ')}`);
    }
    if (page) await page.close().catch(() => {});
  }
  await browser.close();
}

main().catch((e) => {
  console.log(`error ${String(e && e.message || e).replace(/\n/g, ' ')}`);
  process.exit(1);
});
