// SPDX-License-Identifier: GPL-3.0-or-later
// rows.js: a table of cases, each named in its failure lines; the process fails if any does.
'use strict';

async function runRows(title, rows, check) {
  let failed = 0;
  for (const row of rows) {
    let problems;
    try {
      problems = (await check(row)) || [];
    } catch (error) {
      problems = [error.stack || String(error)];
    }
    if (problems.length === 0) {
      console.log(`ok      ${title} [${row.name}]`);
      continue;
    }
    failed++;
    for (const problem of problems) console.log(`FAILED  ${title} [${row.name}]: ${problem}`);
  }
  console.log(`${rows.length - failed} of ${rows.length} passed`);
  return failed;
}

function finish(promise) {
  promise.then((failed) => process.exit(failed ? 1 : 0), (error) => {
    console.log(error.stack || String(error));
    process.exit(1);
  });
}

module.exports = {runRows, finish};
