import { describe, expect, it } from 'vitest';
import {
  TAG_TOASTS,
  addTagToTask,
  computeChangedTags,
  createTag,
  deleteTag,
  filterTags,
  makeNamesUnique,
  randomTagColor,
  renameTag,
} from '../../tasks/model/tags';
import type { TaskTag } from '../../tasks/model/task';

const tag = (id: string, name: string, color = '#112233'): TaskTag => ({ id, name, color });

describe('tag editor rules', () => {
  it.each([
    ['  launch  ', [], { ok: true, name: 'launch' }],
    ['   ', [], { ok: false, warning: TAG_TOASTS.empty }],
    ['', [], { ok: false, warning: TAG_TOASTS.empty }],
    [' design', [tag('a', 'design')], { ok: false, warning: TAG_TOASTS.existsInOrganization }],
    // Names compare exactly: another case is another tag.
    ['Design', [tag('a', 'design')], { ok: true, name: 'Design' }],
  ])('creating %j with organization tags %j', (text, organization, outcome) => {
    const expected = outcome as { ok: boolean; name?: string; warning?: string };
    const organizationTags = organization.map((t) => ({ ...t }));
    const taskTags: TaskTag[] = [];
    const result = createTag(
      text,
      taskTags,
      organizationTags,
      () => '#abcdef',
      () => 'new-id',
    );
    if (expected.ok) {
      expect(result).toEqual({ ok: true, tag: { id: 'new-id', name: expected.name, color: '#abcdef' } });
      // One record in both lists: a later recolour shows in the task too.
      expect(taskTags[0]).toBe(organizationTags.at(-1));
    } else {
      expect(result).toEqual({ ok: false, warning: expected.warning });
      expect(taskTags).toEqual([]);
      expect(organizationTags).toHaveLength(organization.length);
    }
  });

  it('adds a copy of an organization tag with oldId, and refuses a second tag of that name', () => {
    const organizationTag = tag('a', 'design');
    const taskTags: TaskTag[] = [];
    expect(addTagToTask(organizationTag, taskTags)).toMatchObject({ ok: true });
    expect(taskTags).toEqual([{ id: 'a', name: 'design', color: '#112233', oldId: 'a' }]);
    expect(taskTags[0]).not.toBe(organizationTag);
    expect(addTagToTask({ ...organizationTag, id: 'b' }, taskTags)).toEqual({
      ok: false,
      warning: TAG_TOASTS.existsInTask,
    });
  });

  it('a rename onto another tag’s name gets "1" in both lists once typing stops', () => {
    const organizationTags = [tag('a', 'design'), tag('b', 'bugs')];
    const taskTags: TaskTag[] = [{ ...organizationTags[1]!, oldId: 'b' }];
    renameTag(organizationTags[1]!, 'design', taskTags);
    expect(taskTags[0]!.name).toBe('design');
    expect(makeNamesUnique([organizationTags[1]!, taskTags[0]!], taskTags, organizationTags)).toBe(true);
    expect(organizationTags.map((t) => t.name)).toEqual(['design', 'design1']);
    expect(taskTags[0]!.name).toBe('design1');
    // A name no other tag has stays.
    renameTag(organizationTags[1]!, 'release', taskTags);
    expect(makeNamesUnique([organizationTags[1]!, taskTags[0]!], taskTags, organizationTags)).toBe(false);
  });

  it('deletes by name from both lists', () => {
    const organizationTags = [tag('a', 'design'), tag('b', 'bugs')];
    const taskTags = [{ ...organizationTags[0]!, oldId: 'a' }];
    deleteTag('design', taskTags, organizationTags);
    expect(taskTags).toEqual([]);
    expect(organizationTags.map((t) => t.id)).toEqual(['b']);
  });

  it.each([
    ['nothing changed', [tag('a', 'x'), tag('b', 'y')], [tag('a', 'x'), tag('b', 'y')], []],
    [
      'a rename and a recolour, in list order',
      [tag('a', 'x'), tag('b', 'y')],
      [tag('b', 'y', '#000000'), tag('a', 'z')],
      [
        { id: 'b', name: 'y', color: '#000000', oldName: 'y' },
        { id: 'a', name: 'z', color: '#112233', oldName: 'x' },
      ],
    ],
    [
      'a removal after the changes, and a new tag left out',
      [tag('a', 'x'), tag('b', 'y')],
      [tag('b', 'w'), tag('c', 'new')],
      [
        { id: 'b', name: 'w', color: '#112233', oldName: 'y' },
        { id: 'a', name: 'x', color: '#112233', removed: true },
      ],
    ],
  ])('changed tags: %s', (_label, baseline, current, expected) => {
    expect(computeChangedTags(baseline, current)).toEqual(expected);
  });

  it('lists matching tags with the task’s first, then by name', () => {
    const organizationTags = [tag('1', 'Zeta'), tag('2', 'alpha'), tag('3', 'Beta'), tag('4', 'gamma')];
    expect(filterTags(organizationTags, [tag('4', 'gamma')], '').map((t) => t.name)).toEqual([
      'gamma',
      'alpha',
      'Beta',
      'Zeta',
    ]);
    expect(filterTags(organizationTags, [], '  ET ').map((t) => t.name)).toEqual(['Beta', 'Zeta']);
    expect(filterTags(organizationTags, [], 'nothing')).toEqual([]);
  });

  it('draws a colour again while an organization tag has it, padded to six digits', () => {
    const draws = [0xabcdef / 16777215, 0xabcdef / 16777215, 0x10 / 16777215];
    const color = randomTagColor([tag('a', 'x', '#abcdef')], () => draws.shift()!);
    expect(color).toBe('#000010');
    expect(randomTagColor([], () => 0.999999999)).toMatch(/^#[0-9a-f]{6}$/);
  });
});
