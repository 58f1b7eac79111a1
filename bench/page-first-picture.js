// The share page's first picture in the system's chromium: from the navigation's start to the
// first video frame shown, once with an empty cache (a fresh profile) and once more in the same
// browser (warm). Prints one JSON line: {"cold": ms, "warm": ms}.
// argv: <folder holding node_modules/puppeteer-core> <chromium> <page URL> <fresh profile folder>
const [, , peer, chromiumPath, url, profile] = process.argv;
const path = require('path');
const chromium = require(path.join(__dirname, '../tests/support/headless-chromium.js'));

async function firstPicture(page) {
  await page.goto(url, {waitUntil: 'domcontentloaded', timeout: 30000});
  return page.evaluate(() => new Promise((resolve, reject) => {
    const v = document.querySelector('video');
    v.muted = true;
    v.addEventListener('error', () => reject(new Error(`video error ${v.error && v.error.code}`)), {once: true});
    v.requestVideoFrameCallback(() => resolve(performance.now()));
    v.play().catch(reject);
  }));
}

async function main() {
  const browser = await chromium.launch(peer, chromiumPath, profile, ['--mute-audio', '--autoplay-policy=no-user-gesture-required']);
  try {
    const page = await browser.newPage();
    const cold = await firstPicture(page);
    const warm = await firstPicture(page);
    console.log(JSON.stringify({cold, warm}));
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.log(JSON.stringify({error: String(e && e.message || e)}));
  process.exit(1);
});
