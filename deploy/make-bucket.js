// Makes the stack's bucket (once) and lets anyone read its finished videos, so that the cache
// can fetch them without credentials. Only the cache's route is meant to reach them: the object
// store itself listens on loopback (in a deployment, on a private network). With "clear" after
// the arguments, first deletes every object and unfinished multipart upload in it.
// argv: <folder holding node_modules> <config.json of an instance> [clear]
const fs = require('fs');
const path = require('path');

const modules = path.resolve(process.argv[2], 'node_modules');
const {S3Client, CreateBucketCommand, PutBucketPolicyCommand, ListObjectsV2Command, DeleteObjectsCommand,
       ListMultipartUploadsCommand, AbortMultipartUploadCommand} = require(path.join(modules, '@aws-sdk/client-s3'));
const {s3} = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));

const client = new S3Client({
  endpoint: s3.endpoint,
  region: 'us-east-1',
  forcePathStyle: true,
  credentials: {accessKeyId: s3.accessKeyId, secretAccessKey: s3.secretAccessKey},
  requestChecksumCalculation: 'WHEN_REQUIRED',
  responseChecksumValidation: 'WHEN_REQUIRED',
});

async function clear() {
  for (;;) {
    const ups = await client.send(new ListMultipartUploadsCommand({Bucket: s3.bucket}));
    for (const u of ups.Uploads || [])
      await client.send(new AbortMultipartUploadCommand({Bucket: s3.bucket, Key: u.Key, UploadId: u.UploadId}));
    if (!ups.IsTruncated) break;
  }
  for (;;) {
    const list = await client.send(new ListObjectsV2Command({Bucket: s3.bucket, MaxKeys: 1000}));
    const objects = (list.Contents || []).map((o) => ({Key: o.Key}));
    if (objects.length === 0) break;
    // DeleteObjects is one of the calls S3 wants a checksum on.
    await client.send(new DeleteObjectsCommand({Bucket: s3.bucket, Delete: {Objects: objects, Quiet: true}}));
  }
}

async function main() {
  if (process.argv[4] === 'clear') {
    try {
      await clear();
    } catch (e) {
      if (e.name !== 'NoSuchBucket') throw e;
    }
  }
  try {
    await client.send(new CreateBucketCommand({Bucket: s3.bucket}));
  } catch (e) {
    if (e.name !== 'BucketAlreadyOwnedByYou' && e.name !== 'BucketAlreadyExists') throw e;
  }
  const policy = {
    Version: '2012-10-17',
    Statement: [{Effect: 'Allow', Principal: '*', Action: ['s3:GetObject'], Resource: [`arn:aws:s3:::${s3.bucket}/*`]}],
  };
  await client.send(new PutBucketPolicyCommand({Bucket: s3.bucket, Policy: JSON.stringify(policy)}));
}

main().then(() => process.exit(0), (e) => {
  process.stderr.write(`the bucket could not be made: ${e.name || ''} ${e.message || e}\n`);
  process.exit(1);
});
