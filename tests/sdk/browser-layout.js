// A clip's share page in the system's chromium at a phone's width and a desktop's: takes a
// screenshot of each and prints one JSON line with what the layout came to and the page's
// link-preview tags.
// argv: <puppeteer folder> <chromium> <page URL> <fresh profile folder> <screenshot folder>
const [, , peer, chromiumPath, url, profile, shots] = process.argv;
const path = require('path');
const chromium = require(path.join(__dirname, '../support/headless-chromium.js'));

async function main() {
  const browser = await chromium.launch(peer, chromiumPath, profile, ['--mute-audio']);
  const out = {widths: {}};
  try {
    const page = await browser.newPage();
    for (const [width, height, mobile] of [[360, 740, true], [1280, 800, false]]) {
      await page.setViewport({width, height, isMobile: mobile, hasTouch: mobile, deviceScaleFactor: 1});
      await page.goto(url, {waitUntil: 'load', timeout: 30000});
      const seen = await page.evaluate(async () => {
        const v = document.querySelector('video');
        if (v.readyState < 1) await new Promise((resolve) => v.addEventListener('loadedmetadata', resolve, {once: true}));
        const rect = v.getBoundingClientRect();
        const meta = {};
        for (const m of document.querySelectorAll('meta[property], meta[name]'))
          meta[m.getAttribute('property') || m.getAttribute('name')] = m.getAttribute('content');
        return {layoutWidth: document.documentElement.clientWidth, scrollWidth: document.documentElement.scrollWidth,
                videoWidth: rect.width, videoHeight: rect.height,
                titleSize: parseFloat(getComputedStyle(document.querySelector('h1')).fontSize), meta};
      });
      await page.screenshot({path: `${shots}/page-${width}.png`});
      out.widths[width] = seen;
    }
    console.log(JSON.stringify(out));
  } finally {
    await browser.close();
  }
}

chromium.runWithin(60, main);
