// tus-js-client (npm) against a tus server, for the interoperability test: uploads one file with
// the options given and prints one JSON line: the upload URL, and every request it made.
// argv: <folder holding node_modules/tus-js-client> <endpoint> <file> <options as JSON>
const fs = require('fs');
const path = require('path');
const [, , peer, endpoint, file, optionsText] = process.argv;
const tus = require(path.resolve(peer, 'node_modules/tus-js-client'));

const requests = [];
const options = JSON.parse(optionsText || '{}');
const bytes = fs.readFileSync(file);
const upload = new tus.Upload(bytes, {
  endpoint,
  retryDelays: [],
  metadata: {filename: path.basename(file), filetype: 'video/mp4'},
  ...options,
  onAfterResponse: (req, res) => {
    requests.push({method: req.getMethod(), status: res.getStatus(), offset: res.getHeader('Upload-Offset') || null});
  },
  onError: (error) => {
    console.log(JSON.stringify({error: String(error && error.message || error), requests}));
    process.exit(1);
  },
  onSuccess: () => {
    console.log(JSON.stringify({url: upload.url, requests}));
  },
});
upload.start();
