// Where a feature reaches into another feature's slice of the root state: the
// type checker resolves every field a feature's file names (a property read,
// a destructured field, a key of a patch, the state handed whole to a function
// that picks fields) to the state.ts that declares it. A feature may name its
// own fields and the core's; another feature's fields come to it only through
// that feature's selectors, handed in by the composition.

import { readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const OWN_STATE = /^features\/([^/]+)\/state\.ts$/;

function sourceFiles(root: string): string[] {
  return readdirSync(root, { recursive: true, encoding: 'utf8' })
    .filter((f) => /\.tsx?$/.test(f) && !f.endsWith('.d.ts'))
    .map((f) => path.join(root, f));
}

function compilerOptions(): ts.CompilerOptions {
  const configPath = fileURLToPath(new URL('../../../tsconfig.json', import.meta.url));
  const config = ts.readConfigFile(configPath, ts.sys.readFile).config;
  const { options } = ts.parseJsonConfigFileContent(config, ts.sys, path.dirname(configPath));
  return { ...options, noEmit: true, types: [] };
}

/** Every place under `root` (a tree shaped like src/) where a feature names another feature's field. */
export function crossFeatureReads(root: string): string[] {
  const program = ts.createProgram(sourceFiles(root), compilerOptions());
  const checker = program.getTypeChecker();
  const rel = (file: string) => path.relative(root, file).split(path.sep).join('/');

  /** The feature whose state.ts declares the symbol, null for anything else. */
  function ownerOf(symbol: ts.Symbol | undefined): string | null {
    if (!symbol) return null;
    for (const root of checker.getRootSymbols(symbol)) {
      for (const decl of root.declarations ?? []) {
        const owner = OWN_STATE.exec(rel(decl.getSourceFile().fileName));
        if (owner) return owner[1];
      }
    }
    return null;
  }

  const rootStateFile = program.getSourceFiles().find((f) => rel(f.fileName) === 'core/rootState.ts');
  const rootStateSymbol = rootStateFile && checker.getSymbolAtLocation(rootStateFile)?.exports?.get(ts.escapeLeadingUnderscores('RootState'));
  const rootState = rootStateSymbol ? checker.getDeclaredTypeOfSymbol(rootStateSymbol) : undefined;
  const fieldOwner = new Map<string, string>();
  for (const prop of rootState?.getProperties() ?? []) {
    const owner = ownerOf(prop);
    if (owner) fieldOwner.set(prop.getName(), owner);
  }
  const isRootState = (type: ts.Type) => rootStateSymbol !== undefined && type.getSymbol() === rootStateSymbol;

  const found: string[] = [];
  for (const sf of program.getSourceFiles()) {
    const file = rel(sf.fileName);
    const feature = /^features\/([^/]+)\//.exec(file)?.[1];
    if (!feature) continue;
    const report = (node: ts.Node, owner: string | null, name: string) => {
      if (owner === null || owner === feature) return;
      const line = sf.getLineAndCharacterOfPosition(node.getStart(sf)).line + 1;
      found.push(`${file}:${line} names ${owner}.${name}`);
    };
    const propertyOf = (type: ts.Type | undefined, name: string) =>
      type && (type.isUnion() ? type.types : [type]).map((t) => t.getProperty(name)).find((p) => p !== undefined);

    const visit = (node: ts.Node): void => {
      if (ts.isPropertyAccessExpression(node)) {
        report(node.name, ownerOf(checker.getSymbolAtLocation(node.name)), node.name.text);
      } else if (ts.isBindingElement(node) && ts.isObjectBindingPattern(node.parent)) {
        const key = node.propertyName ?? node.name;
        if (ts.isIdentifier(key)) report(key, ownerOf(propertyOf(checker.getTypeAtLocation(node.parent), key.text)), key.text);
      } else if ((ts.isPropertyAssignment(node) || ts.isShorthandPropertyAssignment(node)) && ts.isIdentifier(node.name)) {
        const patch = checker.getContextualType(node.parent as ts.ObjectLiteralExpression);
        report(node.name, ownerOf(propertyOf(patch, node.name.text)), node.name.text);
      } else if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) {
        // A field named as a key: a busy flag, a list to load, a Pick.
        report(node, fieldOwner.get(node.text) ?? null, node.text);
      } else if (ts.isCallExpression(node)) {
        // The whole state handed to a function that takes only some of its fields.
        for (const arg of node.arguments) {
          if (!isRootState(checker.getTypeAtLocation(arg))) continue;
          const wanted = checker.getContextualType(arg);
          if (!wanted || isRootState(wanted)) continue;
          for (const prop of checker.getPropertiesOfType(wanted)) report(arg, fieldOwner.get(prop.getName()) ?? null, prop.getName());
        }
      }
      ts.forEachChild(node, visit);
    };
    visit(sf);
  }
  return found;
}
