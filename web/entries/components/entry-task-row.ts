// The task screens register the row that loads and shows one attached task (by `taskId`); until
// then the entry card draws a plain row from the store.
import { markRaw, type Component } from 'vue';

let row: Component | null = null;

export function setEntryTaskRow(component: Component | null): void {
  row = component ? markRaw(component) : null;
}

export function entryTaskRow(): Component | null {
  return row;
}
