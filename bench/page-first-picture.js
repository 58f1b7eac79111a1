// The share page's first picture in the system's chromium: from the navigation's start to the
// first video frame shown, once with an empty cache (a fresh profile) and once more in the same
// browser (warm). Prints one JSON line: {"cold": ms, "warm": ms}.
// argv: <folder holding node_modules/puppeteer-core> <chromium> <page URL> <fresh profile folder>
const [, , peer, chromium, url, profile] = process.argv;
const puppeteer = require(`${peer}/node_modules/puppeteer-core`);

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
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--mute-audio', '--autoplay-policy=no-user-gesture-required',
                `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, ignoreDefaultArgs: true, args, pipe: true, timeout: 30000});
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
