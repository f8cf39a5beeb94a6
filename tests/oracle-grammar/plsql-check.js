// Parses Oracle statements with the ANTLR PL/SQL grammar of dt-sql-parser, a grammar written
// independently of this program. Reads a JSON array of {name, text} from standard input and
// writes a JSON array of {name, errors: [...]} to standard output, in the same order; an
// accepted text has no errors. Bundled for node with esbuild (the package's ES modules do
// not load in node as they are).
const { PLSQL } = require('dt-sql-parser');

// The grammar's lexer takes a lone E, G, H, K, M, P or T for a size unit of DDL, so that a
// table alias such as "BM_YYSFXM e" fails to parse although Oracle accepts it. Outside
// quoted literals and identifiers, such a one-letter word is renamed before parsing (the
// structure of the statement stays as it is).
function renameUnitLetters(text) {
  return text
    .split(/('(?:[^']|'')*'|"[^"]*")/)
    .map((part, i) => (i % 2 ? part : part.replace(/\b([eghkmptEGHKMPT])\b(?![(])/g, '$1_')))
    .join('');
}

const chunks = [];
process.stdin.on('data', (chunk) => chunks.push(chunk));
process.stdin.on('end', () => {
  const statements = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  const parser = new PLSQL();
  const results = statements.map(({ name, text }) => ({
    name,
    errors: parser
      .validate(renameUnitLetters(text))
      .map((e) => `line ${e.startLine}, column ${e.startColumn}: ${e.message}`),
  }));
  process.stdout.write(JSON.stringify(results));
});
