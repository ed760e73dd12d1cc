// Parses the folder page's row lines back as a browser does (rowlines.exe
// writes them, in the page's code page as the browser reads it): the script
// element must end where the line ends, and the call must give the name as
// the code page holds it, and its link.
//   node check_rowlines.js <file written by rowlines.exe>
'use strict';
const fs = require('fs');
const vm = require('vm');

const units = (hex) => {
  let s = '';
  for (let i = 0; i < hex.length; i += 4) s += String.fromCharCode(parseInt(hex.substr(i, 4), 16));
  return s;
};

const lines = fs.readFileSync(process.argv[2], 'ascii').split(/\r?\n/).filter((l) => l.length);
const codePage = lines.shift().trim();
const head = '<script>';
const tail = '</script>\r\n';
const failures = [];
for (const line of lines) {
  const [name, row, heldName, link] = line.split('\t').map(units);
  const fail = (why) => failures.push(why + ': ' + JSON.stringify(name) + ' -> ' + JSON.stringify(row));
  if (!row.startsWith(head) || !row.endsWith(tail)) { fail('not one script element'); continue; }
  const body = row.slice(head.length, row.length - tail.length);
  // In a script element the first "</script" ends it, and "<!--" changes
  // how the rest is read: no "<" may stand in the body at all.
  if (body.includes('<') || body.includes('\r') || body.includes('\n')) { fail('the element can end early'); continue; }
  let args = null;
  try {
    vm.runInNewContext(body, { addRow: (...a) => { args = a; } });
  } catch (e) {
    fail('does not parse (' + e.message + ')');
    continue;
  }
  if (!args || args.length !== 5) { fail('addRow not called with five arguments'); continue; }
  if (args[0] !== heldName) fail('name ' + JSON.stringify(args[0]) + ' instead of ' + JSON.stringify(heldName));
  if (args[1] !== link) fail('link ' + JSON.stringify(args[1]) + ' instead of ' + JSON.stringify(link));
}
if (failures.length) {
  console.log(failures.slice(0, 20).join('\n'));
  console.log(failures.length + ' of ' + lines.length + ' row lines wrong (code page ' + codePage + ')');
  process.exit(1);
}
console.log(lines.length + ' row lines parse back (code page ' + codePage + ')');
