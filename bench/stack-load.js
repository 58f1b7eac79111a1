// tus-js-client through the stack, timed from its first request to its last acknowledgement.
//   one <peer> <endpoint> <file>                    one upload of the file; prints "seconds"
//   load <peer> <endpoint> <count> <bytes> <conc>   count uploads of a buffer of that size,
//                                                   conc at a time; prints "seconds count bytes"
// Exits non-zero when any upload failed.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const [, , mode, peer, endpoint, ...rest] = process.argv;
const tus = require(path.join(path.resolve(peer), 'node_modules', 'tus-js-client'));

const upload = (input, size, name) => new Promise((resolve, reject) => {
  const u = new tus.Upload(input, {
    endpoint,
    uploadSize: size,
    metadata: {filename: name, filetype: 'application/octet-stream'},
    retryDelays: [1000, 2000, 4000],
    storeFingerprintForResuming: false,
    onError: reject,
    onSuccess: resolve,
  });
  u.start();
});

async function main() {
  if (mode === 'one') {
    const [file] = rest;
    const size = fs.statSync(file).size;
    const t0 = process.hrtime.bigint();
    await upload(fs.createReadStream(file), size, 'bench.bin');
    console.log(Number(process.hrtime.bigint() - t0) / 1e9);
    return;
  }
  const [count, bytes, conc] = rest.map(Number);
  const body = crypto.randomBytes(bytes);
  let next = 0;
  const t0 = process.hrtime.bigint();
  const worker = async () => {
    while (next < count) {
      const i = next++;
      await upload(body, bytes, `load-${i}.bin`);
    }
  };
  await Promise.all(Array.from({length: conc}, worker));
  console.log(Number(process.hrtime.bigint() - t0) / 1e9, count, bytes);
}

main().then(() => process.exit(0), (e) => {
  process.stderr.write(`tus-js-client: ${e && e.message || e}\n`);
  process.exit(1);
});
