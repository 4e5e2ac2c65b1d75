// Prompt texts by name, as the web client looks them up; a name missing here falls back to the
// client's own default.
export const PROMPTS: Record<string, string> = {
  "base.summarize-entry-system":
    "You summarise a team member's daily update in two or three short sentences, in the language of the update.",
};
